// The main window's mouse releases: the pop-up menu (items, colours, window sizes, help
// overlay, web links, about box), the about box's hot spot, and the about box itself.

#include "panel_support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace
{
    // A main-window point with no control under it, for clicks that should reach only the main
    // window.
    const juce::Point<float> barePanel { 40.0f, 40.0f };

    // The point of a pixel in main-window coordinates, slightly inside it.
    juce::Point<float> pixel (int x, int y)
    {
        // The quarter-pixel offset keeps a point clear of pixel edges, so boundary points such as
        // (371, 434) and (372, 434) fall plainly on one side.
        return { (float) x + 0.25f, (float) y + 0.25f };
    }
}

// Opens the main window's pop-up menu through a MenuProbe and walks it by item title. It also
// reaches the overlay, the about box and the sticker through their fixed child indices.
class Menu : public panel::PanelFixture
{
protected:
    juce::Component& overlay() const { return childAt (panel::helpOverlayIndex); }
    // A dynamic_cast to a reference throws std::bad_cast if the child at that index has another
    // type.
    OrqAboutScreen& aboutBox() const { return dynamic_cast<OrqAboutScreen&> (childAt (panel::aboutBoxIndex)); }
    juce::Component& sticker() const { return childAt (panel::stickerIndex); }

    // Opens the menu with a release of the given buttons and presses the titles, one per level;
    // an empty path dismisses it. Returns the number of menu levels that opened.
    int choose (std::vector<juce::String> path, juce::ModifierKeys buttons = panel::Mouse::right(), juce::Point<float> where = barePanel)
    {
        // The probe runs the action once for each menu window it finds, with level 0 for the top
        // menu. For { "Window size", "80%" }, level 0 presses Window size, level 1 presses 80% in
        // the submenu, and any deeper level dismisses everything.
        panel::MenuProbe probe ([path] (int level, const auto& items, auto&)
        {
            if ((size_t) level < path.size())
                panel::MenuProbe::press (items, path[(size_t) level]);
            else
                juce::PopupMenu::dismissAllActiveMenus();
        });

        // The probe is built before the click, so its timer is already running when the menu
        // window appears.
        mouse->click (*mainWindow, where, buttons);
        return probe.menusSeen();
    }

    // The rows of the menu and of its size submenu; a ticked item's title ends in " (ticked)".
    std::vector<std::vector<juce::String>> menuTitles()
    {
        std::vector<std::vector<juce::String>> titles;
        // Records each level's rows as the level appears. At level 0 it presses Window size so
        // that the submenu's rows are recorded too; at level 1 it dismisses both menus.
        panel::MenuProbe probe ([&titles] (int level, const auto& items, auto&)
        {
            titles.emplace_back();

            for (const auto& item : items)
                titles.back().push_back (item.title + (item.ticked ? " (ticked)" : ""));

            if (level == 0)
                panel::MenuProbe::press (items, "Window size");
            else
                juce::PopupMenu::dismissAllActiveMenus();
        });

        mouse->click (*mainWindow, barePanel, panel::Mouse::right());
        return titles;
    }

    // The desktop-wide animator: isAnimating() with no argument is true while any fade runs,
    // including a proxy's.
    static juce::ComponentAnimator& animator() { return juce::Desktop::getInstance().getAnimator(); }

    // Starts a fade and follows it until the animator has finished it. Until the fade's length has
    // passed since just before the start, on the animator's own clock, the fade must still run and
    // the alpha must not have reached its end; it must be over within the deadline, and no earlier
    // than that length. Returns whether an alpha strictly between 0 and 1 was seen on the way.
    static bool followFade (const std::function<void()>& start, const std::function<juce::Component&()>& fading, int milliseconds,
                            float endAlpha)
    {
        // Read before start(), so the elapsed time can only overstate the fade's age. Both timing
        // checks below therefore lean toward passing.
        const auto started = panel::now();
        start();
        auto seenMidway = false;

        for (;;)
        {
            const auto running = animator().isAnimating();
            // After the animator stops, the end value stands in for a reading. A fade-out's proxy
            // may already be gone by then, and the proxy lookup would throw.
            const auto alpha = running ? fading().getAlpha() : endAlpha;
            const auto elapsed = (int) (panel::now() - started);

            if (! running)
            {
                EXPECT_GE (elapsed, milliseconds) << "the fade was over too soon";
                return seenMidway;
            }

            if (elapsed < milliseconds)
            {
                // Before the fade's length has passed, the alpha must still differ from its end
                // value.
                EXPECT_NE (alpha, endAlpha) << elapsed << " ms after the start";
            }

            // A fade still running past the deadline ends the loop with a failure instead of
            // spinning forever.
            if (elapsed > panel::deadlineMs)
            {
                ADD_FAILURE() << "the fade still runs " << elapsed << " ms after the start";
                return seenMidway;
            }

            seenMidway = seenMidway || (alpha > 0.0f && alpha < 1.0f);
            // Runs the message loop for 5 ms so the animator can step. A long stall can jump a
            // fade straight to its end, which leaves seenMidway false.
            panel::pump (5);
        }
    }
};

//==============================================================================
TEST_F (Menu, ItemsInOrderWithTheSizeSubmenuNoneTicked)
{
    const auto titles = menuTitles();
    // Two levels are expected: the top menu and the Window size submenu.
    ASSERT_EQ (titles.size(), 2u);

    // Separators come back from the probe under this marker title.
    const juce::String separator = panel::MenuItemHandle::separator;
    const std::vector<juce::String> main {
        "Orq Spoolwarp", "Window size", "Show help overlay", separator, "Visit Orq web site", "Donate (opens in web browser)",
        separator,       "About"
    };
    // No size title carries " (ticked)", so the submenu marks none of them as current.
    const std::vector<juce::String> sizes { "70%", "80%", "90%", "100%", "110%", "120%", "130%" };
    EXPECT_EQ (titles[0], main);
    EXPECT_EQ (titles[1], sizes);
}

TEST_F (Menu, ColoursComeFromItsOwnLookAndFeel)
{
    std::vector<juce::Colour> colours;
    // Reads the colours from the menu window's own look-and-feel. The checks below then confirm
    // that the main window keeps the default look-and-feel and another background, so the colours
    // belong to the menu alone.
    panel::MenuProbe probe ([&colours] (int, const auto&, juce::Component& window)
    {
        auto& look = window.getLookAndFeel();
        colours = { look.findColour (juce::PopupMenu::backgroundColourId), look.findColour (juce::PopupMenu::highlightedBackgroundColourId),
                    look.findColour (juce::PopupMenu::highlightedTextColourId) };
        juce::PopupMenu::dismissAllActiveMenus();
    });

    mouse->click (*mainWindow, barePanel, panel::Mouse::right());

    const std::vector<juce::Colour> expected { juce::Colour (0xf0101010), juce::Colour (0xffa0a0a0), juce::Colour (0xff000000) };
    EXPECT_EQ (colours, expected);
    EXPECT_EQ (&mainWindow->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_NE (mainWindow->findColour (juce::PopupMenu::backgroundColourId), expected[0]);
}

// One row of the size submenu together with the editor size it should give.
struct SizeItem
{
    const char* title;
    int width, height;
};

// gtest calls this to print the parameter in failure messages instead of printing raw bytes.
static void PrintTo (const SizeItem& item, std::ostream* os)
{
    *os << item.title << ": " << item.width << " x " << item.height;
}

class MenuSizes : public Menu, public ::testing::WithParamInterface<SizeItem>
{
};

TEST_P (MenuSizes, SetTheEditorSizeAtItsPosition)
{
    const auto item = GetParam();
    // The editor must keep its top-left corner; only its size changes.
    const auto position = editor->getPosition();

    ASSERT_EQ (choose ({ "Window size", item.title }), 2);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (position.x, position.y, item.width, item.height));
    // The expected scale is the chosen width over 879, compared exactly. For 80% that is 703 / 879
    // ≈ 0.7998, not 0.8.
    EXPECT_EQ (processor->editorScale, (float) item.width / 879.0f);
    EXPECT_EQ (mainWindow->getTransform(), juce::AffineTransform::scale ((float) item.width / 879.0f));
}

// Each size is the 879 x 646 base scaled and truncated: 70% gives 615.3 → 615 and 452.2 → 452.
// Cases are named by width, since a title such as "70%" is not a valid test name.
INSTANTIATE_TEST_SUITE_P (Panel, MenuSizes,
                          ::testing::Values (SizeItem { "70%", 615, 452 }, SizeItem { "80%", 703, 516 }, SizeItem { "90%", 791, 581 },
                                             SizeItem { "100%", 879, 646 }, SizeItem { "110%", 966, 710 }, SizeItem { "120%", 1054, 775 },
                                             SizeItem { "130%", 1142, 839 }),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param.width); });

TEST_F (Menu, CtrlClickOpensItToo)
{
    // An empty path dismisses at level 0, so 1 means that exactly the top menu opened.
    EXPECT_EQ (choose ({}, panel::Mouse::ctrlLeft()), 1);
    EXPECT_EQ (choose ({}, panel::Mouse::right(), { 500.0f, 480.0f }), 1);   // over the sticker
}

TEST_F (Menu, MiddleButtonReleaseIsAPlainRelease)
{
    // A middle release opens no menu. On the bare panel it does nothing, while at (450, 480),
    // inside the hot spot, it opens the about box as a plain release does.
    EXPECT_EQ (choose ({}, panel::Mouse::middle()), 0);
    EXPECT_FALSE (aboutBox().isVisible());

    EXPECT_EQ (choose ({}, panel::Mouse::middle(), pixel (450, 480)), 0);
    EXPECT_TRUE (aboutBox().isVisible());
}

TEST_F (Menu, DismissingChangesNothing)
{
    EXPECT_EQ (choose ({}), 1);

    EXPECT_EQ (editor->getBounds().getWidth(), 879);
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_FALSE (aboutBox().isVisible());
}

TEST_F (Menu, AboutItemShowsTheAboutBoxOnTop)
{
    // Raising the overlay first means that the about box being the last child proves it was moved
    // above the overlay.
    overlay().toFront (false);
    choose ({ "About" });

    EXPECT_TRUE (aboutBox().isVisible());
    EXPECT_EQ (mainWindow->getChildComponent (mainWindow->getNumChildComponents() - 1), &aboutBox());
    // With a component argument, isAnimating watches only that component's fade.
    panel::waitFor ([this] { return ! animator().isAnimating (&aboutBox()); });
    EXPECT_EQ (aboutBox().getAlpha(), 1.0f);
}

//==============================================================================
TEST_F (Menu, HelpOverlayFadesInAndOutAndTakesTheNextPlainRelease)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // The item starts a fade-in, so the overlay is visible but not yet opaque.
    choose ({ "Show help overlay" });
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_LT (overlay().getAlpha(), 1.0f);
    EXPECT_TRUE (animator.isAnimating (&overlay()));

    panel::waitFor ([&] { return ! animator.isAnimating (&overlay()); });
    EXPECT_EQ (overlay().getAlpha(), 1.0f);
    EXPECT_FALSE (animator.isAnimating (&overlay()));

    // Choosing the item again while the overlay is fully shown starts no new fade.
    choose ({ "Show help overlay" });
    EXPECT_EQ (overlay().getAlpha(), 1.0f);
    EXPECT_FALSE (animator.isAnimating (&overlay()));

    // Menus open over the overlay and leave it alone.
    EXPECT_EQ (choose ({}, panel::Mouse::right()), 1);
    EXPECT_EQ (choose ({}, panel::Mouse::ctrlLeft()), 1);
    EXPECT_TRUE (overlay().isVisible());

    // A plain release inside the hot spot only closes the overlay; the next one opens the about box.
    mouse->click (*mainWindow, pixel (450, 480));
    EXPECT_FALSE (overlay().isVisible());
    // The overlay is hidden at once, while the animator still fades its proxy.
    EXPECT_TRUE (animator.isAnimating());
    EXPECT_FALSE (aboutBox().isVisible());

    mouse->click (*mainWindow, pixel (450, 480));
    EXPECT_TRUE (aboutBox().isVisible());
}

TEST_F (Menu, FadesInAndOutTakeTheirTime)
{
    struct Fade
    {
        const char* what;
        std::function<void()> start;
        std::function<juce::Component&()> fading;
        int milliseconds;
        float endAlpha;
    };

    // A fade-out hides the component at once and fades a proxy of it, which the animator lays above it.
    const auto proxy = [this]() -> juce::Component&
    {
        // The proxy is the one main-window child that was not there when the fixture recorded its
        // children. The lookup throws if there is none.
        for (auto* c : mainWindow->getChildren())
            if (std::find (children.begin(), children.end(), c) == children.end())
                return *c;

        throw std::runtime_error ("no fading proxy");
    };

    // Each fade starts from the state the one before it leaves: the overlay's fade-out needs it
    // shown, and the about box's fade-out needs the box shown.
    const Fade fades[] {
        { "help overlay in", [this] { choose ({ "Show help overlay" }); }, [this]() -> juce::Component& { return overlay(); }, 250, 1.0f },
        { "help overlay out", [this] { mouse->click (*mainWindow, barePanel); }, proxy, 250, 0.0f },
        { "about box in", [this] { choose ({ "About" }); }, [this]() -> juce::Component& { return aboutBox(); }, 500, 1.0f },
        { "about box out", [this] { mouse->click (aboutBox(), { 100.0f, 100.0f }); }, proxy, 500, 0.0f },
    };

    // A stall of the message loop longer than a fade finishes it in one step; the round of fades
    // is repeated until each has been seen half-way.
    std::vector<bool> seenMidway (std::size (fades), false);
    // Rounds are capped at three deadlines from now, so a slow machine ends with the failures
    // below instead of looping.
    const auto takesDeadline = panel::now() + 3 * panel::deadlineMs;

    do
    {
        for (size_t i = 0; i < std::size (fades); ++i)
        {
            const auto& fade = fades[i];
            SCOPED_TRACE (fade.what);

            if (followFade (fade.start, fade.fading, fade.milliseconds, fade.endAlpha))
                seenMidway[i] = true;

            // Once each fade ends, its proxy must be gone, leaving the child count the fixture
            // recorded.
            EXPECT_FALSE (animator().isAnimating());
            EXPECT_EQ (mainWindow->getNumChildComponents(), (int) children.size());
        }
    } while (std::find (seenMidway.begin(), seenMidway.end(), false) != seenMidway.end() && panel::now() < takesDeadline);

    for (size_t i = 0; i < std::size (fades); ++i)
        EXPECT_TRUE (seenMidway[i]) << fades[i].what << " was never seen between transparent and opaque";

    EXPECT_FALSE (overlay().isVisible());
    EXPECT_FALSE (aboutBox().isVisible());
}

TEST_F (Menu, ReleaseDuringTheFadeInClosesTheOverlay)
{
    choose ({ "Show help overlay" });
    // ASSERT stops the test if the fade has already ended, because the release would then say
    // nothing about a release during the fade.
    ASSERT_LT (overlay().getAlpha(), 1.0f);

    mouse->click (*mainWindow, barePanel);
    EXPECT_FALSE (overlay().isVisible());
}

//==============================================================================
namespace
{
    // Puts a stand-in for the browser launcher first on the PATH; it records the address.
    class FakeBrowser
    {
    public:
        // Writes an executable script named xdg-open into the folder and puts the folder first on
        // PATH. A lookup of xdg-open by name then finds this script.
        FakeBrowser()
        {
            const auto script = folder.getChildFile ("xdg-open");
            const auto path = record().getFullPathName();
            // The script writes its first argument to a .part file and renames it afterwards. The
            // record's final name appears only once its text is complete, so openedAddress never
            // reads half a write.
            script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + path + ".part\"\nmv \"" + path + ".part\" \"" + path + "\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);
            // Kept so that the destructor can restore PATH exactly as it was.
            oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
            setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }

        ~FakeBrowser()
        {
            setenv ("PATH", oldPath.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::String openedAddress() const
        {
            // The script runs as a separate process, so this polls until the renamed record
            // exists.
            panel::waitFor ([this] { return record().existsAsFile(); });
            return record().loadFileAsString();
        }

    private:
        juce::File record() const { return folder.getChildFile ("opened"); }

        // Made and named in one step, so that test processes running side by side never share it.
        static juce::File makeFolder()
        {
            auto name = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("spoolwarp-browser-XXXXXX")
                            .getFullPathName()
                            .toStdString();

            // mkdtemp rewrites the trailing XXXXXX in place and creates the folder; a failure
            // throws.
            if (mkdtemp (name.data()) == nullptr)
                throw std::runtime_error ("no temporary folder");

            return juce::File (name);
        }

        // Set by makeFolder while the object is built, so the constructor body can already use it.
        const juce::File folder = makeFolder();
        juce::String oldPath;
    };
}

TEST_F (Menu, WebLinksOpenTheSiteAndTheDonationPage)
{
    const std::pair<const char*, const char*> links[] {
        { "Visit Orq web site", "https://www.spoolwarp.example/" },
        { "Donate (opens in web browser)", "https://www.spoolwarp.example/?a=page&p=donate" },
    };

    for (const auto& [title, address] : links)
    {
        // A fresh launcher for each link, so each record holds only that link's address.
        FakeBrowser browser;
        choose ({ title });
        EXPECT_EQ (browser.openedAddress(), juce::String (address));
    }
}

//==============================================================================
namespace
{
    // Builds names such as scale100_372_434 from the scale in percent, truncated, and the point.
    // The expected outcome is left out, since the point already makes each name unique.
    std::string hotSpotCaseName (const ::testing::TestParamInfo<std::tuple<float, std::tuple<int, int, bool>>>& testInfo)
    {
        const auto scale = std::get<0> (testInfo.param);
        const auto point = std::get<1> (testInfo.param);
        return "scale" + std::to_string ((int) (scale * 100.0f)) + "_" + std::to_string (std::get<0> (point)) + "_"
               + std::to_string (std::get<1> (point));
    }
}

class HotSpot : public Menu, public ::testing::WithParamInterface<std::tuple<float, std::tuple<int, int, bool>>>
{
};

TEST_P (HotSpot, PlainReleaseOpensTheAboutBoxInsideOnlyAtAnyScale)
{
    const auto [scale, point] = GetParam();
    const auto [x, y, opens] = point;

    // At other scales the editor is resized from the base size, to 1142 x 839 at 1.3. The clicks
    // stay in main-window coordinates, so the hot spot must follow the window's scaling.
    if (std::not_equal_to<float>() (scale, 1.0f))
        editor->setSize ((int) (879.0f * scale), (int) (scale * 646.0f));

    mouse->click (*mainWindow, pixel (x, y));
    EXPECT_EQ (aboutBox().isVisible(), opens);
}

// The points sit one pixel on either side of the hot spot's edges. Inside is x 372 to 609 and y
// 434 to 541; 371, 610, 433 and 542 lie outside.
INSTANTIATE_TEST_SUITE_P (Panel, HotSpot,
                          ::testing::Combine (::testing::Values (1.0f, 1.3f),
                                              ::testing::Values (std::make_tuple (372, 434, true), std::make_tuple (609, 541, true),
                                                                 std::make_tuple (371, 434, false), std::make_tuple (610, 500, false),
                                                                 std::make_tuple (500, 433, false), std::make_tuple (500, 542, false))),
                          hotSpotCaseName);

//==============================================================================
class AboutBox : public Menu
{
protected:
    // Every AboutBox test starts with the box shown and its fade-in under way.
    AboutBox() { aboutBox().Show(); }

    // Members are set before the constructor body runs, which is why this reading comes before
    // Show().
    const juce::uint32 shownAt = panel::now();   // just before the fixture's Show()

    // Finds the label by component name and throws if no child of the box has that name.
    juce::Label& label() const
    {
        for (auto* c : aboutBox().getChildren())
            if (c->getName() == "lblVersionInfo")
                return dynamic_cast<juce::Label&> (*c);

        throw std::runtime_error ("no label");
    }

    void press (juce::Point<float> where, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        mouse->click (aboutBox(), where, buttons);
    }
};

// Only presses in the square from (839, 606) to (878, 645) call onCornerClick. Presses one pixel
// outside it, at x 838 or y 605, only close the box.
TEST (AboutBoxAlone, CornerSquarePressesRunTheCallbackAndEveryPressCloses)
{
    OrqAboutScreen box;
    int corner = 0;
    box.onCornerClick = [&corner, &box]
    {
        EXPECT_TRUE (box.isVisible()) << "the callback runs before the box closes";
        ++corner;
    };
    panel::OnDesktop onDesktop (box);
    panel::Mouse mouse (box);

    const std::tuple<float, float, int> cases[] { { 839.0f, 606.0f, 1 },
                                                  { 878.0f, 645.0f, 1 },
                                                  { 838.0f, 645.0f, 0 },
                                                  { 878.0f, 605.0f, 0 } };

    for (const auto& [x, y, calls] : cases)
    {
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        corner = 0;
        box.Show();
        // The quarter-pixel offset keeps each press inside the intended pixel.
        mouse.click (box, { x + 0.25f, y + 0.25f });

        EXPECT_FALSE (box.isVisible());
        EXPECT_EQ (corner, calls);
    }

    // The last fade's proxy window goes before the box does.
    panel::waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
}

// In the editor the framework's 18 x 18 resize corner lies over the box's bottom-right pixels,
// so these presses stay clear of it.
TEST_F (AboutBox, CornerPressesHideThenShowTheSticker)
{
    // Two corner presses in a row first hide the sticker and then show it. A press at x 838, left
    // of the corner, leaves it shown.
    press ({ 845.0f, 612.0f });
    EXPECT_FALSE (aboutBox().isVisible());
    EXPECT_FALSE (sticker().isVisible());

    aboutBox().Show();
    press ({ 876.0f, 620.0f });
    EXPECT_FALSE (aboutBox().isVisible());
    EXPECT_TRUE (sticker().isVisible());

    aboutBox().Show();
    press ({ 838.0f, 620.0f });
    EXPECT_TRUE (sticker().isVisible());
}

TEST_F (AboutBox, AnyButtonAndThePressOnTheLabelClose)
{
    // Each of the three buttons closes the box with a press well away from the corner.
    for (auto buttons : { panel::Mouse::right(), panel::Mouse::middle(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) })
    {
        aboutBox().Show();
        press ({ 100.0f, 100.0f }, buttons);
        EXPECT_FALSE (aboutBox().isVisible());
    }

    aboutBox().Show();
    // The label lies far from the corner, so this press closes the box and leaves the sticker
    // shown.
    mouse->click (label());
    EXPECT_FALSE (aboutBox().isVisible());
    EXPECT_TRUE (sticker().isVisible());
}

TEST_F (AboutBox, FadesInOverHalfASecond)
{
    EXPECT_TRUE (aboutBox().isVisible());
    EXPECT_LT (aboutBox().getAlpha(), 1.0f);

    panel::waitFor ([this] { return ! animator().isAnimating (&aboutBox()); });
    // shownAt comes before Show(), so at least 500 ms between them means the fade-in took no less
    // than its length.
    EXPECT_GE (panel::now() - shownAt, 500u) << "the fade was over too soon";
    EXPECT_EQ (aboutBox().getAlpha(), 1.0f);
}

TEST_F (AboutBox, TextLineByLine)
{
    {
        // The build date is the compilation date, not today's.
        panel::ClockShift aYearLater (400);
        // Shifting the clock 400 days makes the current year differ from the compilation year. The
        // shift ends at the closing brace, so only Show() runs under it.
        ASSERT_GT (juce::Time::getCurrentTime().getYear(), juce::Time::getCompilationDate().getYear());
        aboutBox().Show();
    }

    juce::StringArray lines;
    lines.addTokens (label().getText(), "\n", {});

    const auto buildDate = juce::Time::getCompilationDate().toString (true, false);
    const juce::StringArray expected { "",
                                       "Orq Spoolwarp",
                                       lines[2],
                                       "",
                                       "Code: the Spoolwarp developers",
                                       "GUI design: the Spoolwarp developers",
                                       "Special thanks to: the Spoolwarp developers",
                                       "",
                                       "www.spoolwarp.example",
                                       "Version: 1.0.0 - build date: " + buildDate + " " };

    EXPECT_EQ (lines, expected);
    EXPECT_TRUE (lines[2].isNotEmpty());
    // With no trailing newline, the version line is the label's last line.
    EXPECT_FALSE (label().getText().endsWithChar ('\n'));
    // Checks the date's shape: some leading text, then a space, three characters, a space, four
    // characters and the closing space.
    EXPECT_TRUE (juce::String ("Version: 1.0.0 - build date: " + buildDate + " ")
                     .matchesWildcard ("Version: 1.0.0 - build date: * ??? ???? ", false));
}

TEST_F (AboutBox, LabelLooksAsSet)
{
    auto& l = label();

    // The same rectangle is filled as the translucent box in the painting test.
    EXPECT_EQ (l.getBounds(), juce::Rectangle<int> (220, 215, 439, 215));
    EXPECT_EQ (l.getFont().getHeight(), 18.0f);
    EXPECT_EQ (l.getFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (l.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (l.isEditableOnSingleClick());
    EXPECT_FALSE (l.isEditableOnDoubleClick());
    EXPECT_EQ (l.findColour (juce::Label::textColourId), juce::Colour (0xffe0e0e0));
}

TEST_F (AboutBox, PaintsItsArtworkAndTheTranslucentTextBox)
{
    auto& box = aboutBox();
    // Full alpha and a hidden label leave only the box's own painting in the snapshot, whatever
    // point the fade has reached.
    box.setAlpha (1.0f);
    label().setVisible (false);
    const auto rendered = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

    // The expected image is the embedded artwork at the origin, with the label's rectangle filled
    // over it in the menu's background colour.
    juce::Image expected (juce::Image::ARGB, 879, 646, true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (panel::embedded ("about_png"), 0, 0);
        g.setColour (juce::Colour (0xf0101010));
        g.fillRect (220, 215, 439, 215);
    }

    EXPECT_TRUE (panel::samePixels (rendered, expected));
}

TEST (AboutBoxAlone, CornerPressWithoutCallbackOnlyCloses)
{
    OrqAboutScreen box;
    panel::OnDesktop onDesktop (box);
    panel::Mouse mouse (box);

    box.Show();
    // With onCornerClick left empty, a press in the corner square still closes the box.
    mouse.click (box, { 860.0f, 630.0f });
    EXPECT_FALSE (box.isVisible());
    // The fade's proxy window goes before the box does.
    panel::waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
}
