/*
 * Provides the shared machinery of the panel tests: one GUI session for the whole process, a wall
 * clock that can be shifted, a mouse that feeds events straight to a window's peer, and a
 * timer-driven probe that finds pop-up menu windows and presses their rows through accessibility.
 * It also compares images pixel by pixel, including single frames of a vertical film strip.
 * PanelFixture builds the processor and editor, records the main window's children in order for
 * the index accessors, then puts the editor on the desktop and makes a Mouse for it. Its
 * destructor takes these down in reverse order. The waits run the message loop while they poll, so
 * events, timers and fades proceed.
 */
#include "panel_support.h"

#include "BinaryData.h"
#include "x_display.h"
#include "display_nudge.h"

#include <atomic>

#include <sys/time.h>

// The test program is linked with --wrap=gettimeofday.
namespace
{
    // Seconds added to every gettimeofday result. The value is atomic because the wrapper can be
    // called from any thread.
    std::atomic<long> clockShiftSeconds { 0 };
}

extern "C" int __real_gettimeofday (struct timeval* tv, void* tz);
extern "C" int __wrap_gettimeofday (struct timeval* tv, void* tz);

extern "C" int __wrap_gettimeofday (struct timeval* tv, void* tz)
{
    // The real call runs first, so its return value passes through unchanged; only a time that was
    // filled in is shifted.
    const int result = __real_gettimeofday (tv, tz);

    if (tv != nullptr)
        tv->tv_sec += clockShiftSeconds.load();

    return result;
}

namespace
{
    // One framework GUI session for the whole test process, on the main thread.
    struct GuiEnvironment : public ::testing::Environment
    {
        void SetUp() override
        {
            panel::prepareXDisplay();
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            panel::releaseXDisplay();
            gui.reset();
        }

        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };

    // Registering during static initialisation hands the environment to gtest, which owns it. The
    // pointer exists only so the call runs.
    [[maybe_unused]] const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment);

    bool isMenuWindow (juce::Component& component)
    {
        // Menu windows are recognised by the popupMenu accessibility role.
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu;
    }

    // The menu window's own children are its rows; a separator is the one row that the
    // framework leaves out of accessibility.
    void collectMenuItems (juce::Component& window, std::vector<panel::MenuItemHandle>& items)
    {
        // A row without a handler is skipped. An ignored row that has children is also skipped
        // rather than counted as a separator.
        for (auto* row : window.getChildren())
        {
            if (auto* handler = row->getAccessibilityHandler())
            {
                if (handler->getRole() == juce::AccessibilityRole::menuItem)
                    items.push_back ({ handler->getTitle(), handler, handler->getCurrentState().isChecked() });
                else if (handler->getRole() == juce::AccessibilityRole::ignored && row->getNumChildComponents() == 0)
                    items.push_back ({ panel::MenuItemHandle::separator, nullptr, false });
            }
        }
    }
}

namespace panel
{
    void pump (int milliseconds)
    {
        // Runs the message loop on this thread for up to the given time, letting timers, fades and
        // async calls run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    void deliverPostedMessages()
    {
        // A shared flag outlives this call, in case the message is delivered after the wait has
        // given up.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        // Messages run in the order they were posted, so once this one runs, every message posted
        // before it has run too.
        EXPECT_TRUE (waitFor ([&delivered] { return *delivered; })) << "a posted message was not delivered";
    }

    bool waitForDisplay (juce::Component& onDesktop, const std::function<bool()>& condition)
    {
        juce::Desktop::getMousePosition();   // a round trip: the display has carried out every earlier request

        // Before each check, the window's native handle is passed to display::nudge.
        return waitFor ([&]
        {
            if (auto* peer = onDesktop.getPeer())
                display::nudge ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

            return condition();
        });
    }

    void waitForTimersOfPeriod (int milliseconds)
    {
        struct Probe : public juce::Timer
        {
            void timerCallback() override { ++fired; }
            int fired = 0;
        };

        Probe probe;
        probe.startTimer (milliseconds);
        // Waiting for a second firing means a whole period passed after the first one.
        EXPECT_TRUE (waitFor ([&probe] { return probe.fired >= 2; })) << "no timer fired";
        probe.stopTimer();
    }

    //==============================================================================
    OnDesktop::OnDesktop (juce::Component& c)
        : component (c)
    {
        // The display's notice that the window is mapped reaches the component as a bringing to
        // the front.
        struct Mapped : public juce::ComponentListener
        {
            void componentBroughtToFront (juce::Component&) override { seen = true; }
            bool seen = false;
        };

        // The listener is attached before addToDesktop, so the mapping notice cannot come before
        // it is listening.
        Mapped mapped;
        component.addComponentListener (&mapped);
        component.setTopLeftPosition (0, 0);
        component.addToDesktop (0);
        component.setVisible (true);
        EXPECT_TRUE (waitForDisplay (component, [&mapped] { return mapped.seen; })) << "the window was never mapped";
        // The listener is a local, so it is detached before it goes out of scope.
        component.removeComponentListener (&mapped);
    }

    OnDesktop::~OnDesktop()
    {
        component.removeFromDesktop();
    }

    //==============================================================================
    Mouse::Mouse (juce::Component& top)
        : topLevel (top),
          clock (juce::Time::currentTimeMillis())
    {
    }

    void Mouse::send (const juce::Component& where, juce::Point<float> position, juce::ModifierKeys mods)
    {
        auto* peer = topLevel.getPeer();
        ASSERT_NE (peer, nullptr) << "the component must be on the desktop";

        // The window system's event handler publishes the modifier keys before it dispatches.
        juce::ModifierKeys::currentModifiers = mods;
        // Each event advances the event clock by 10 ms, so timestamps strictly increase.
        clock += 10;
        // The position is converted from the target's coordinates into the top-level window's,
        // which is what the peer takes.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, topLevel.getLocalPoint (&where, position), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
    }

    void Mouse::press (const juce::Component& where, juce::Point<float> position, juce::ModifierKeys buttonAndKeys)
    {
        // A button-less move first puts the pointer there; the same position with the buttons held
        // then becomes the press.
        send (where, position, buttonAndKeys.withoutMouseButtons());
        held = buttonAndKeys;
        send (where, position, held);
    }

    void Mouse::dragTo (const juce::Component& where, juce::Point<float> position)
    {
        send (where, position, held);
    }

    void Mouse::release (const juce::Component& where, juce::Point<float> position)
    {
        // The release is a mouse event with the keys but no buttons. Clearing currentModifiers
        // afterwards means later code sees no key held.
        const auto keys = held.withoutMouseButtons();
        held = {};
        send (where, position, keys);
        juce::ModifierKeys::currentModifiers = {};
    }

    void Mouse::click (const juce::Component& where, juce::Point<float> position, juce::ModifierKeys buttonAndKeys)
    {
        press (where, position, buttonAndKeys);
        release (where, position);
        // A second of event clock after each click keeps the next click from pairing with this one
        // as a double-click.
        clock += 1000;
    }

    void Mouse::click (const juce::Component& target, juce::ModifierKeys buttonAndKeys)
    {
        click (target, target.getLocalBounds().toFloat().getCentre(), buttonAndKeys);
    }

    void Mouse::doubleClick (const juce::Component& where, juce::Point<float> position)
    {
        // The two presses come 30 ms apart on the event clock (move, press, release, move, press),
        // close enough to pair.
        press (where, position);
        release (where, position);
        press (where, position);
        release (where, position);
        clock += 1000;
    }

    void Mouse::pointAt (const juce::Component& where, juce::Point<float> position)
    {
        // Waits until the window system's own events for the move have reached the framework, so
        // that none of them arrives late, among the test's events.
        juce::Desktop::setMousePosition (where.localPointToGlobal (position).roundToInt());
        const auto& source = juce::Desktop::getInstance().getMainMouseSource();
        EXPECT_TRUE (waitForDisplay (topLevel, [&source, &where] { return source.getComponentUnderMouse() == &where; }))
            << "the pointer's move never reached the framework";
    }

    void Mouse::wheel (const juce::Component& where, juce::Point<float> position, float deltaY)
    {
        // A button-less move first, so the wheel lands on the component under that point.
        send (where, position, {});
        clock += 10;
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        topLevel.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, topLevel.getLocalPoint (&where, position),
                                              clock, details);
    }

    //==============================================================================
    juce::Image frameOf (const juce::Image& strip, int numFrames, int frame)
    {
        // Frames are stacked vertically at equal heights, and integer division drops any
        // remainder. A 640-high strip of 64 frames gives 10-pixel frames, with frame 3 starting at
        // y 30.
        const auto frameHeight = strip.getHeight() / numFrames;
        return strip.getClippedImage ({ 0, frame * frameHeight, strip.getWidth(), frameHeight });
    }

    juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Images of different sizes never match. Otherwise every pixel's colour must be exactly
        // equal.
        if (a.getBounds() != b.getBounds())
            return false;

        const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (pixelsA.getPixelColour (x, y) != pixelsB.getPixelColour (x, y))
                    return false;

        return true;
    }

    ::testing::AssertionResult showsFrame (juce::Component& component, const juce::Image& strip, int numFrames, int frame)
    {
        const auto expected = frameOf (strip, numFrames, frame);
        const auto shown = matchingFrames (render (component), strip, numFrames);
        std::vector<int> twins;

        // Frames identical to the expected one count as twins, so a rendering that matches several
        // equal frames still passes.
        for (int k = 0; k < numFrames; ++k)
            if (samePixels (frameOf (strip, numFrames, k), expected))
                twins.push_back (k);

        // Success needs the rendering to match exactly the twin frames. If frame 2 equals frame 5,
        // shown must be {2, 5}.
        if (shown == twins)
            return ::testing::AssertionSuccess();

        auto result = ::testing::AssertionFailure() << "expected frame " << frame << ", the rendering matches frames {";

        for (auto k : shown)
            result << " " << k;

        return result << " }";
    }

    std::vector<int> matchingFrames (const juce::Image& rendered, const juce::Image& strip, int numFrames)
    {
        std::vector<int> frames;

        for (int k = 0; k < numFrames; ++k)
            if (samePixels (rendered, frameOf (strip, numFrames, k)))
                frames.push_back (k);

        return frames;
    }

    //==============================================================================
    HostNotifications::HostNotifications (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        // Listens for the object's whole lifetime and detaches in the destructor.
        parameter.addListener (this);
    }

    HostNotifications::~HostNotifications()
    {
        parameter.removeListener (this);
    }

    void HostNotifications::parameterValueChanged (int, float newValue)
    {
        // Counts every notification and keeps the newest value.
        ++count;
        lastValue = newValue;
    }

    //==============================================================================
    MenuProbe::MenuProbe (Action a)
        : action (std::move (a))
    {
        // Polls the desktop every 5 ms, so menus are found only while the message loop runs.
        startTimer (5);
    }

    MenuProbe::~MenuProbe()
    {
        stopTimer();
    }

    void MenuProbe::timerCallback()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);

            // Windows already handed to the action, hidden windows and non-menu windows are
            // skipped.
            if (window == nullptr || handled.contains (window) || ! window->isShowing() || ! isMenuWindow (*window))
                continue;

            std::vector<MenuItemHandle> items;
            collectMenuItems (*window, items);

            // A menu window with no rows yet is left for a later tick.
            if (items.empty())
                continue;

            // Handles one window per tick and then returns. A submenu that the action opens is
            // found on a later tick, at the next level.
            handled.add (window);
            action (level++, items, *window);
            return;
        }
    }

    void MenuProbe::press (const std::vector<MenuItemHandle>& items, const juce::String& title)
    {
        for (const auto& item : items)
        {
            if (item.title == title && item.handler != nullptr)
            {
                // Presses the row through its accessibility action instead of through a mouse
                // position.
                item.handler->getActions().invoke (juce::AccessibilityActionType::press);
                return;
            }
        }

        // An unknown title fails the test and dismisses all menus, so no menu is left open.
        ADD_FAILURE() << "no menu item " << title;
        juce::PopupMenu::dismissAllActiveMenus();
    }

    //==============================================================================
    PanelFixture::PanelFixture()
        : processor (std::make_unique<SpoolwarpAudioProcessor>()),
          editor (processor->createEditor())
    {
        // The main window is found by type among the editor's children; if there are several, the
        // last one wins.
        for (auto* c : editor->getChildren())
            if (auto* window = dynamic_cast<MainWindow*> (c))
                mainWindow = window;

        // The recorded order gives the index constants such as tapeIndex their meaning. The list
        // is taken before the editor reaches the desktop, so later children such as fade proxies
        // are not in it.
        for (auto* c : mainWindow->getChildren())
            children.push_back (c);

        onDesktop = std::make_unique<OnDesktop> (*editor);
        mouse = std::make_unique<Mouse> (*editor);
    }

    PanelFixture::~PanelFixture()
    {
        // Menus are dismissed first, then the members are destroyed in reverse of their creation.
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        onDesktop.reset();
        editor.reset();
        processor.reset();
    }

    void PanelFixture::tick() const
    {
        ASSERT_TRUE (mainWindow->isTimerRunning());
        // Waits until a timer of the main window's period has fired twice, then for posted
        // messages, so at least one period has passed and what it posted has been delivered.
        waitForTimersOfPeriod (mainWindow->getTimerInterval());
        deliverPostedMessages();
    }

    juce::Component& PanelFixture::child (const juce::String& componentID) const
    {
        // Throws, naming the ID, if no child carries it.
        auto* c = mainWindow->findChildWithID (componentID);

        if (c == nullptr)
            throw std::runtime_error ("no child " + componentID.toStdString());

        return *c;
    }

    juce::Component& PanelFixture::childAt (int index) const
    {
        // at() throws std::out_of_range for an index outside the recorded children.
        return *children.at ((size_t) index);
    }

    StaticImage& PanelFixture::image (int index) const
    {
        return dynamic_cast<StaticImage&> (childAt (index));
    }

    SpoolwarpAudioProcessor::OrqParameter& PanelFixture::parameter (int row) const
    {
        return *processor->params[row];
    }

    ClockShift::ClockShift (int days)
    {
        // The shift holds for the object's life, and the destructor resets it to zero, not to any
        // earlier value.
        clockShiftSeconds = (long) days * 86400;
    }
    ClockShift::~ClockShift()
    {
        clockShiftSeconds = 0;
    }

    juce::Image embedded (const char* resourceName)
    {
        int size = 0;
        // getNamedResource fills in the size, and the image is decoded through the framework's
        // image cache.
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        return juce::ImageCache::getFromMemory (data, size);
    }
}
