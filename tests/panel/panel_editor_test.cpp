// The editor shell's scale rules and the main window's children: order, classes, bounds, IDs,
// visibility, artwork, and which of them pass mouse releases on to the main window.

#include "panel_support.h"

#include "BinaryData.h"
#include "x_display.h"

#include <functional>

namespace
{
    // Searches only the editor's direct children and returns the first one that is a MainWindow.
    // If there is none it throws, so the test fails instead of using a null pointer.
    MainWindow& mainWindowOf (juce::AudioProcessorEditor& editor)
    {
        for (auto* c : editor.getChildren())
            if (auto* window = dynamic_cast<MainWindow*> (c))
                return *window;

        throw std::runtime_error ("the editor has no main window");
    }

    // Takes ownership of the raw pointer from createEditor(). The tests close an editor by letting
    // this pointer go out of scope or by resetting it.
    std::unique_ptr<juce::AudioProcessorEditor> editorFor (SpoolwarpAudioProcessor& processor)
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    }

    // Holds the size set on a visible editor and the size a later editor, made from the same
    // processor, is expected to open at.
    struct ScaleCase
    {
        int width, height, nextWidth, nextHeight;
    };

    // googletest finds this through argument lookup to name a failing parameter, for example
    // "966x710 -> 966x709".
    [[maybe_unused]] void PrintTo (const ScaleCase& c, std::ostream* out)
    {
        *out << c.width << "x" << c.height << " -> " << c.nextWidth << "x" << c.nextHeight;
    }
}

//==============================================================================
TEST (EditorShell, OpensAtDesignSizeWithoutTransform)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);

    // The design size is 879x646. The main window fills it at the origin with no transform, and
    // the stored scale starts at exactly 1.
    EXPECT_EQ (editor->getWidth(), 879);
    EXPECT_EQ (editor->getHeight(), 646);
    EXPECT_EQ (mainWindowOf (*editor).getBounds(), juce::Rectangle<int> (0, 0, 879, 646));
    EXPECT_TRUE (mainWindowOf (*editor).getTransform().isIdentity());
    EXPECT_TRUE (mainWindowOf (*editor).isVisible());
    EXPECT_EQ (processor.editorScale, 1.0f);
}

TEST (EditorShell, ResizeLimitsAspectRatioAndCorner)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    auto* constrainer = editor->getConstrainer();

    ASSERT_NE (constrainer, nullptr);
    // The limits are 615x452 to 1142x839, and the aspect ratio is the design ratio. As scales of
    // the 879 width, the bounds are 615/879 ≈ 0.6997 and 1142/879 ≈ 1.2992.
    EXPECT_EQ (constrainer->getMinimumWidth(), 615);
    EXPECT_EQ (constrainer->getMinimumHeight(), 452);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1142);
    EXPECT_EQ (constrainer->getMaximumHeight(), 839);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 879.0 / 646.0);
    EXPECT_TRUE (editor->isResizable());

    // Only direct children are counted, and exactly one of them must be a resizable corner.
    int corners = 0;

    for (auto* c : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
            ++corners;

    EXPECT_EQ (corners, 1);
}

class EditorScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P (EditorScale, VisibleResizeSetsTheNextEditorsSize)
{
    const auto c = GetParam();
    SpoolwarpAudioProcessor processor;
    // The expected scale is the single-precision quotient of the width over 879. For example, 966
    // / 879 gives 1.0989761f.
    const auto scale = (float) c.width / 879.0f;

    {
        // This inner scope destroys the first editor before the next one is made. The next editor
        // can only learn the size from the scale stored in the processor.
        auto editor = editorFor (processor);
        editor->setVisible (true);
        editor->setSize (c.width, c.height);

        EXPECT_EQ (processor.editorScale, scale);
        EXPECT_EQ (mainWindowOf (*editor).getTransform(), juce::AffineTransform::scale (scale));
    }

    // The new editor opens at the stored scale. Its main window keeps the design bounds and is
    // enlarged only through its transform.
    auto next = editorFor (processor);
    EXPECT_EQ (next->getWidth(), c.nextWidth);
    EXPECT_EQ (next->getHeight(), c.nextHeight);
    EXPECT_EQ (mainWindowOf (*next).getBounds(), juce::Rectangle<int> (0, 0, 879, 646));

    // This is an exact float comparison. Only the 879-wide case expects an identity transform.
    if (std::equal_to<float>() (scale, 1.0f))
    {
        EXPECT_TRUE (mainWindowOf (*next).getTransform().isIdentity());
    }
    else
    {
        EXPECT_EQ (mainWindowOf (*next).getTransform(), juce::AffineTransform::scale (scale));
    }
}

// Every expected next height equals width × 646 / 879 rounded down. For example, 966 × 646 / 879 ≈
// 709.94 gives 709, and 615 gives ≈ 451.98, so 451. This is why the first three cases come back
// one pixel shorter than the height that was set.
INSTANTIATE_TEST_SUITE_P (Panel, EditorScale,
                          ::testing::Values (ScaleCase { 966, 710, 966, 709 }, ScaleCase { 615, 452, 615, 451 },
                                             ScaleCase { 1054, 775, 1054, 774 }, ScaleCase { 703, 516, 703, 516 },
                                             ScaleCase { 791, 581, 791, 581 }, ScaleCase { 879, 646, 879, 646 },
                                             ScaleCase { 1142, 839, 1142, 839 }));

// The stored scale is compared bit for bit with the float quotient of each width over 879.
TEST (EditorShell, StoredScalesAreSinglePrecisionQuotients)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    editor->setVisible (true);

    editor->setSize (966, 710);
    EXPECT_EQ (processor.editorScale, 1.0989761f);

    editor->setSize (615, 452);
    EXPECT_EQ (processor.editorScale, 0.69965869f);
}

// The editor was never made visible, so the resize leaves the stored scale at 1 and the main
// window untransformed.
TEST (EditorShell, ResizeWhileInvisibleChangesNothing)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    editor->setSize (966, 710);

    EXPECT_EQ (processor.editorScale, 1.0f);
    EXPECT_TRUE (mainWindowOf (*editor).getTransform().isIdentity());
}

TEST (EditorShell, CornerDragStaysWithinLimitsAtTheAspectRatio)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    panel::OnDesktop onDesktop (*editor);
    panel::Mouse mouse (*editor);

    // Returns a point 4 pixels inside the bottom-right corner. It is recomputed for every press
    // because each drag changes the editor's size.
    const auto grab = [&editor] { return juce::Point<float> ((float) editor->getWidth() - 4.0f, (float) editor->getHeight() - 4.0f); };

    // A drag 3000 pixels past the corner must stop at the maximum width. The height may differ
    // from 839 by one pixel of rounding at the fixed ratio.
    mouse.press (*editor, grab());
    mouse.dragTo (*editor, grab() + juce::Point<float> (3000.0f, 3000.0f));
    mouse.release (*editor, grab() + juce::Point<float> (3000.0f, 3000.0f));

    EXPECT_EQ (editor->getWidth(), 1142);
    EXPECT_NEAR (editor->getHeight(), 839, 1);
    EXPECT_EQ (processor.editorScale, 1142.0f / 879.0f);
    EXPECT_EQ (mainWindowOf (*editor).getTransform(), juce::AffineTransform::scale (1142.0f / 879.0f));

    // A drag to near the top-left must stop at the minimum width, and the stored scale becomes
    // 615/879.
    mouse.press (*editor, grab());
    mouse.dragTo (*editor, { 10.0f, 10.0f });
    mouse.release (*editor, { 10.0f, 10.0f });

    EXPECT_EQ (editor->getWidth(), 615);
    EXPECT_NEAR (editor->getHeight(), 452, 1);
    EXPECT_EQ (processor.editorScale, 615.0f / 879.0f);

    // A modest drag must land strictly between the limits, with the height within one pixel of
    // width × 646 / 879.
    mouse.press (*editor, grab());
    mouse.dragTo (*editor, grab() + juce::Point<float> (200.0f, 40.0f));
    mouse.release (*editor, grab() + juce::Point<float> (200.0f, 40.0f));

    EXPECT_GT (editor->getWidth(), 615);
    EXPECT_LT (editor->getWidth(), 1142);
    EXPECT_NEAR ((double) editor->getWidth() / 879.0 * 646.0, editor->getHeight(), 1.0);
}

// The window's size set from outside, through its peer, as the window system reports a resize
// by another program: the editor, its peer and the panel's scale come back within the limits.
TEST (EditorShell, WindowResizedFromOutsideComesBackWithinTheLimits)
{
    // Holds the size requested through the peer and the size that the peer and the editor must
    // both settle at.
    struct Case
    {
        int width, height, settledWidth, settledHeight;
    };

    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    panel::OnDesktop onDesktop (*editor);
    // The peer exists only once the editor is on the desktop. Resizing through the peer acts as
    // the window system would.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // Polls with waitFor until the peer's bounds and the editor's size both equal the given size,
    // and returns waitFor's result.
    const auto settledAt = [&] (int width, int height)
    {
        return panel::waitFor ([&]
        {
            return peer->getBounds().getWidth() == width && peer->getBounds().getHeight() == height && editor->getWidth() == width
                   && editor->getHeight() == height;
        });
    };

    // The oversized request comes twice, so the second one arrives while the editor already sits
    // at the maximum. 400x300 must grow to the minimum, and a very wide 24000x900 must settle at
    // the maximum while keeping the ratio.
    for (const auto c : { Case { 32767, 32767, 1142, 839 }, Case { 32767, 32767, 1142, 839 }, Case { 400, 300, 615, 452 },
                          Case { 24000, 900, 1142, 839 } })
    {
        SCOPED_TRACE (std::to_string (c.width) + "x" + std::to_string (c.height));
        // Only the size changes here, since the peer keeps its position. The false argument means
        // the window is not being made full screen.
        peer->setBounds (peer->getBounds().withSize (c.width, c.height), false);

        EXPECT_TRUE (settledAt (c.settledWidth, c.settledHeight))
            << "the editor is " << editor->getWidth() << "x" << editor->getHeight() << ", its peer " << peer->getBounds().getWidth() << "x"
            << peer->getBounds().getHeight();
        // After settling, the stored scale and the transform follow the settled width over 879.
        EXPECT_EQ (processor.editorScale, (float) c.settledWidth / 879.0f);
        EXPECT_EQ (mainWindowOf (*editor).getTransform(), juce::AffineTransform::scale ((float) c.settledWidth / 879.0f));
    }
}

// The render thread makes the OpenGL context current as it creates it; an editor closed before
// the thread's next whole frame must still release the context without an X error.
TEST (EditorShell, ClosingAsTheOpenGLContextStartsRaisesNoXError)
{
    SpoolwarpAudioProcessor processor;
    // This count of reported X errors is taken once before all rounds and compared once after
    // them.
    const auto errorsBefore = panel::reportedXErrors();

    for (int round = 0; round < 5; ++round)
    {
        auto editor = editorFor (processor);
        // The editor is put on the desktop directly at the origin, with no message loop run
        // between these steps and the close below.
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // No message loop meanwhile: the render thread's first frame cannot complete.
        auto* context = juce::OpenGLContext::getContextAttachedTo (mainWindowOf (*editor));
        ASSERT_NE (context, nullptr);
        // Waits up to 10 seconds, by the millisecond counter, for the render thread to create its
        // raw context.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (context->getRawContext() == nullptr && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);

        ASSERT_NE (context->getRawContext(), nullptr) << "the render thread made no context";
        // Closes the editor right after the raw context exists, while the thread's first frame is
        // still pending.
        editor.reset();
        juce::Desktop::getMousePosition();   // a round trip: errors of every earlier request have arrived
    }

    EXPECT_EQ (panel::reportedXErrors(), errorsBefore);
}

//==============================================================================
namespace
{
    // Each value selects the class that isKind checks a child against.
    enum class Kind
    {
        image,
        knob,
        toggle,
        about
    };

    // Holds the expected state of one main-window child. Rows are in child order, so a later row
    // lies above every earlier one.
    struct ChildRow
    {
        Kind kind;
        juce::Rectangle<int> bounds;
        const char* componentID;
        bool visible;
        // This is true when a right-button release over the child reaches the main window and
        // opens its menu.
        bool forwardsMouse;
        const char* artwork;   // embedded image shown at frame 0, if any
        // Gives the number of equal-height frames stacked in the artwork. For example, knob_png is
        // 8245 pixels tall, and 8245 / 97 = 85, one knob's height.
        int frames;
    };

    // There are nineteen children. Every image row forwards the mouse, while knobs, toggles and
    // the about box do not. Only the last two rows, the help overlay and the about box, cover the
    // whole window and start hidden.
    const ChildRow childTable[] {
        { Kind::image, { 405, 456, 215, 58 }, "", true, true, "sticker_png", 1 },
        { Kind::image, { 118, 80, 590, 222 }, "", true, true, "tape_png", 49 },
        { Kind::image, { 149, 82, 60, 60 }, "", true, true, "roller_png", 25 },
        { Kind::image, { 124, 233, 60, 60 }, "", true, true, "roller_png", 25 },
        { Kind::image, { 118, 80, 110, 222 }, "", true, true, "pad_png", 1 },
        { Kind::image, { 257, 395, 85, 85 }, "", true, true, "lamp_png", 2 },
        { Kind::knob, { 80, 395, 85, 85 }, "pot_inl", true, false, "knob_png", 97 },
        { Kind::knob, { 169, 395, 85, 85 }, "pot_inr", true, false, "knob_png", 97 },
        { Kind::knob, { 624, 395, 85, 85 }, "pot_swl", true, false, "knob_png", 97 },
        { Kind::knob, { 713, 395, 85, 85 }, "btn_rpt", true, false, "knob_png", 97 },
        { Kind::knob, { 624, 484, 85, 85 }, "btn_ton", true, false, "knob_png", 97 },
        { Kind::knob, { 713, 484, 85, 85 }, "btn_spd", true, false, "knob_png", 97 },
        { Kind::toggle, { 460, 73, 48, 48 }, "btn_tog", true, false, "switch_motor_png", 2 },
        { Kind::toggle, { 443, 374, 41, 56 }, "btn_hd1", true, false, "switch_head_png", 2 },
        { Kind::toggle, { 485, 374, 41, 56 }, "btn_hd2", true, false, "switch_head_png", 2 },
        { Kind::toggle, { 526, 374, 41, 56 }, "btn_hd3", true, false, "switch_head_png", 2 },
        { Kind::toggle, { 567, 374, 41, 56 }, "btn_tnd", true, false, "switch_head_png", 2 },
        { Kind::image, { 0, 0, 879, 646 }, "", false, true, "help_png", 1 },
        { Kind::about, { 0, 0, 879, 646 }, "", false, false, nullptr, 0 },
    };

    bool isKind (juce::Component& c, Kind kind)
    {
        switch (kind)
        {
            case Kind::image: return dynamic_cast<StaticImage*> (&c) != nullptr;
            case Kind::knob: return dynamic_cast<ImgRotaryKnob*> (&c) != nullptr;
            case Kind::toggle: return dynamic_cast<ImgToggleButton*> (&c) != nullptr;
            case Kind::about: return dynamic_cast<OrqAboutScreen*> (&c) != nullptr;
        }

        // Reached only for a value outside the four enumerators.
        return false;
    }

    // A point of the child that no child above it covers, in main-window coordinates.
    juce::Point<float> exposedPoint (int index)
    {
        switch (index)
        {
            // The tape takes a fixed point rather than the centre of its bounds. Every other child
            // uses its centre.
            case panel::tapeIndex: return { 600.0f, 250.0f };
            default: return childTable[index].bounds.toFloat().getCentre();
        }
    }
}

TEST (MainWindowChildren, OrderClassesBoundsIdsAndVisibility)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    auto& window = mainWindowOf (*editor);

    // The count is asserted first, so a missing or extra child stops the test before the per-row
    // checks index past the table.
    ASSERT_EQ (window.getNumChildComponents(), (int) std::size (childTable));
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (0, 0, 879, 646));

    for (int i = 0; i < (int) std::size (childTable); ++i)
    {
        SCOPED_TRACE ("child " + std::to_string (i + 1));
        const auto& row = childTable[i];
        auto& c = *window.getChildComponent (i);

        EXPECT_TRUE (isKind (c, row.kind));
        EXPECT_EQ (c.getBounds(), row.bounds);
        // Images and the about box are expected to have an empty component ID, compared as a
        // juce::String.
        EXPECT_EQ (c.getComponentID(), juce::String (row.componentID));
        EXPECT_EQ (c.isVisible(), row.visible);
    }
}

TEST (MainWindowChildren, BeforeTheFirstTickEveryWidgetShowsFrameZero)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    auto& window = mainWindowOf (*editor);

    for (int i = 0; i < (int) std::size (childTable); ++i)
    {
        SCOPED_TRACE ("child " + std::to_string (i + 1));

        // The about box's row has no artwork and is skipped. Each other child must show frame 0 of
        // its strip, cut into the row's frame count.
        if (childTable[i].artwork != nullptr)
        {
            EXPECT_TRUE (
                panel::showsFrame (*window.getChildComponent (i), panel::embedded (childTable[i].artwork), childTable[i].frames, 0));
        }
    }
}

TEST (MainWindowChildren, PanelImageFillsTheWindowAndShowsWhereTheStickerWas)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    auto& window = mainWindowOf (*editor);
    const auto panelImage = panel::embedded ("panel_png");
    const juce::Rectangle<int> stickerArea { 405, 456, 215, 58 };

    // Hiding the sticker exposes what lies beneath it. The snapshot includes children and is taken
    // at scale 1.
    window.getChildComponent (panel::stickerIndex)->setVisible (false);
    const auto rendered = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

    // This is a cleared ARGB image with the panel drawn at the origin. The comparison covers the
    // sticker's area and a 100x60 top-left corner that no visible child covers.
    auto expected = juce::Image (juce::Image::ARGB, 879, 646, true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (panelImage, 0, 0);
    }

    EXPECT_TRUE (panel::samePixels (rendered.getClippedImage (stickerArea), expected.getClippedImage (stickerArea)));
    EXPECT_TRUE (panel::samePixels (rendered.getClippedImage ({ 0, 0, 100, 60 }), expected.getClippedImage ({ 0, 0, 100, 60 })));
}

TEST (MainWindowChildren, TeardownDetachesTheOpenGLContextAndStopsTheTimerBeforeAnyChildIsFreed)
{
    SpoolwarpAudioProcessor processor;
    auto editor = editorFor (processor);
    auto& window = mainWindowOf (*editor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The context is attached only after the editor is on the desktop and visible, so the test
    // waits for it before tearing down.
    panel::waitFor ([&window] { return juce::OpenGLContext::getContextAttachedTo (window) != nullptr; });
    ASSERT_NE (juce::OpenGLContext::getContextAttachedTo (window), nullptr);

    // Looks at the main window, through its bases, when its first child is freed.
    struct FirstChildFreed : public juce::ComponentListener
    {
        FirstChildFreed (juce::Component& w, juce::Timer& t)
            : window (w),
              timer (t)
        {
        }

        // Only the first deletion is recorded, and later ones return at once.
        void componentBeingDeleted (juce::Component&) override
        {
            if (seen)
                return;

            seen = true;
            contextAttached = juce::OpenGLContext::getContextAttachedTo (window) != nullptr;
            timerRunning = timer.isTimerRunning();
        }

        juce::Component& window;
        juce::Timer& timer;
        // These default to true, so the expectations below also fail if no child deletion was
        // seen.
        bool seen = false, contextAttached = true, timerRunning = true;
    };

    // The main window is passed twice, once as a Component and once as a Timer, since it derives
    // from both.
    FirstChildFreed watcher (window, window);

    // The watcher listens to every child, so whichever child is freed first triggers the check.
    for (auto* child : window.getChildren())
        child->addComponentListener (&watcher);

    // Destroying the editor frees the main window and its children, which calls the watcher.
    editor.reset();

    EXPECT_TRUE (watcher.seen);
    EXPECT_FALSE (watcher.contextAttached);
    EXPECT_FALSE (watcher.timerRunning);
}

TEST (EmbeddedImages, SizesAlphaAndFrames)
{
    struct Row
    {
        const char* name;
        int width, height;
        bool alpha;
        int frames;
    };

    const Row rows[] {
        { "about_png", 879, 646, false, 1 },      { "sticker_png", 215, 58, true, 1 },     { "help_png", 879, 646, true, 1 },
        { "panel_png", 879, 646, true, 1 },       { "tape_png", 590, 10878, true, 49 },    { "knob_png", 85, 8245, true, 97 },
        { "lamp_png", 85, 170, false, 2 },        { "switch_head_png", 41, 112, true, 2 }, { "pad_png", 110, 222, true, 1 },
        { "switch_motor_png", 48, 96, false, 2 }, { "roller_png", 60, 1500, true, 25 },
    };

    // The resource count must equal the row count, so any added or removed embedded image fails
    // here.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (rows));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto image = panel::embedded (row.name);

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        EXPECT_EQ (image.hasAlphaChannel(), row.alpha);
        // The height must divide evenly into frames. For example, tape_png is 10878 pixels tall,
        // and 10878 / 49 = 222, the height of the tape child.
        EXPECT_EQ (image.getHeight() % row.frames, 0);
    }
}

//==============================================================================
class MainWindowMouse : public panel::PanelFixture
{
protected:
    // True when a right-button release at the point opens the main window's menu.
    bool rightClickOpensMenu (juce::Point<float> pointInMainWindow)
    {
        // The probe's handler dismisses all active menus, so the click does not leave a menu open.
        // The result depends only on how many menus the probe saw.
        panel::MenuProbe probe ([] (int, const auto&, auto&) { juce::PopupMenu::dismissAllActiveMenus(); });
        mouse->click (*mainWindow, pointInMainWindow, panel::Mouse::right());
        return probe.menusSeen() > 0;
    }
};

TEST_F (MainWindowMouse, ReleasesOverImagesReachTheMainWindowOthersDoNot)
{
    // Tests every child below the help overlay, so neither the overlay nor the about box is
    // included.
    for (int i = 0; i < panel::helpOverlayIndex; ++i)
    {
        SCOPED_TRACE ("child " + std::to_string (i + 1));
        const auto isRoller = (i == panel::rollerTopIndex || i == panel::rollerBottomIndex);

        // The rollers lie under the pressure pad; uncover them to reach them.
        childAt (panel::padIndex).setVisible (! isRoller);
        EXPECT_EQ (rightClickOpensMenu (exposedPoint (i)), childTable[i].forwardsMouse);
    }

    childAt (panel::padIndex).setVisible (true);
    // The point (40, 40) lies over no child, so the main window gets the release itself.
    EXPECT_TRUE (rightClickOpensMenu ({ 40.0f, 40.0f }));   // the panel itself
}

TEST_F (MainWindowMouse, VisibleHelpOverlayTakesEveryClickAndForwardsIt)
{
    // The visible overlay covers the whole window and forwards releases, so clicks over a knob or
    // a switch still open the menu and leave the overlay shown.
    childAt (panel::helpOverlayIndex).setVisible (true);

    EXPECT_TRUE (rightClickOpensMenu (exposedPoint (6)));    // over a knob
    EXPECT_TRUE (rightClickOpensMenu (exposedPoint (13)));   // over a switch
    EXPECT_TRUE (childAt (panel::helpOverlayIndex).isVisible());

    // A left click where btn_hd1 lies only hides the overlay. The switch stays off and parameter 6
    // stays at 0.
    mouse->click (child ("btn_hd1"));
    EXPECT_FALSE (childAt (panel::helpOverlayIndex).isVisible());
    EXPECT_FALSE (dynamic_cast<juce::Button&> (child ("btn_hd1")).getToggleState());
    EXPECT_EQ (parameter (6).getValue(), 0.0f);
}

TEST_F (MainWindowMouse, AboutBoxLiesAboveEverythingAndKeepsItsClicks)
{
    // The about box lies above the help overlay and keeps its clicks. A click opens no menu and
    // hides only the about box.
    childAt (panel::helpOverlayIndex).setVisible (true);
    childAt (panel::aboutBoxIndex).setVisible (true);

    EXPECT_FALSE (rightClickOpensMenu ({ 40.0f, 40.0f }));
    EXPECT_FALSE (childAt (panel::aboutBoxIndex).isVisible());
    EXPECT_TRUE (childAt (panel::helpOverlayIndex).isVisible());
}
