#include "WindowSizeGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    juce::ComponentBoundsConstrainer* constrainerOf (juce::Component& window)
    {
        if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window))
            return resizable->getConstrainer();

        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&window))
            return editor->getConstrainer();

        return nullptr;
    }
}

// The window's cached image, which the framework asks before it queues a repaint of the window
// and which it never paints with: a top-level window is painted by its peer directly.
class WindowSizeGuard::Guard : public juce::CachedComponentImage, private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    Guard (juce::Component& windowToGuard, juce::ComponentBoundsConstrainer& windowConstrainer)
        : window (windowToGuard),
          constrainer (windowConstrainer)
    {
        window.addComponentListener (this);
    }

    ~Guard() override
    {
        if (listening)
            window.removeComponentListener (this);
    }

    void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
    bool invalidateAll() override { return allowRepaint(); }
    bool invalidate (const juce::Rectangle<int>&) override { return allowRepaint(); }
    void releaseResources() override {}

private:
    juce::Point<int> constrainedSize (int width, int height) const
    {
        juce::Rectangle<int> bounds (width, height);
        constrainer.checkBounds (bounds, bounds, {}, false, false, false, false);
        return { bounds.getWidth(), bounds.getHeight() };
    }

    // Asked of the constrainer each time: the border around the constrained content can change
    // (a bar shown above it, for example).
    juce::Point<int> smallestSize() const { return constrainedSize (1, 1); }
    juce::Point<int> largestSize() const { return constrainedSize (1 << 20, 1 << 20); }

    // A repaint of the window is scaled to the size of its peer, which follows the window's only
    // after the repaint when the window is resized: the peer counts too.
    bool isTooLarge() const
    {
        const auto largest = largestSize();
        auto width = (double) window.getWidth();
        auto height = (double) window.getHeight();

        if (auto* peer = window.getPeer())
        {
            const auto scale = (double) window.getDesktopScaleFactor();
            width = juce::jmax (width, peer->getBounds().getWidth() / scale);
            height = juce::jmax (height, peer->getBounds().getHeight() / scale);
        }

        return width > largest.x || height > largest.y;
    }

    bool allowRepaint()
    {
        if (! isTooLarge())
            return true;

        missedRepaint = true;
        return false;
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized)
            return;

        const auto smallest = smallestSize();
        const auto largest = largestSize();
        const juce::Point<int> allowed (juce::jlimit (smallest.x, largest.x, window.getWidth()),
                                        juce::jlimit (smallest.y, largest.y, window.getHeight()));

        if (allowed != juce::Point<int> (window.getWidth(), window.getHeight()))
        {
            window.setSize (allowed.x, allowed.y);
            triggerAsyncUpdate();
        }
        else if (missedRepaint)
        {
            missedRepaint = false;
            window.repaint();
        }
    }

    // A size that the window system reported is not sent back to it from within the report (the
    // framework drops it, as stale), so the window system may still hold the size just refused:
    // the window's own bounds, within the limits, are sent again once the report has been handled.
    // The peer sends them only when they change, so they change for a moment.
    void handleAsyncUpdate() override
    {
        if (auto* peer = window.getPeer())
        {
            const auto bounds = window.getBounds();
            peer->setBounds (bounds.translated (1, 0), false);
            peer->setBounds (bounds, false);
        }
    }

    // The window destroys its listeners before its cached image.
    void componentBeingDeleted (juce::Component&) override
    {
        window.removeComponentListener (this);
        listening = false;
    }

    juce::Component& window;
    juce::ComponentBoundsConstrainer& constrainer;
    bool listening = true;
    bool missedRepaint = false;
};

WindowSizeGuard::~WindowSizeGuard()
{
    release();
}

void WindowSizeGuard::guardWindowOf (juce::Component& component)
{
    release();

    auto* top = component.getTopLevelComponent();
    auto* constrainer = constrainerOf (*top);

    if (constrainer == nullptr || top->getCachedComponentImage() != nullptr)
        return;

    guard = new Guard (*top, *constrainer);
    top->setCachedComponentImage (guard);   // the window owns it
    window = top;
}

void WindowSizeGuard::release()
{
    if (window != nullptr && window->getCachedComponentImage() == guard)
        window->setCachedComponentImage (nullptr);

    window = nullptr;
    guard = nullptr;
}
