#include "PluginEditor.h"

#include "PanelLayout.h"
#include "PluginProcessor.h"

#include <functional>

namespace
{
    constexpr float designWidth = (float) PanelLayout::width;
    constexpr float designHeight = (float) PanelLayout::height;

    // The smallest and largest window: the pop-up menu's 70 % and 130 %.
    const auto smallest = PanelLayout::sizeAtTenths (7);
    const auto largest = PanelLayout::sizeAtTenths (13);
}

SpoolwarpAudioProcessorEditor::SpoolwarpAudioProcessorEditor (SpoolwarpAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit)
{
    setResizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    getConstrainer()->setFixedAspectRatio ((double) PanelLayout::width / (double) PanelLayout::height);
    setResizable (true, true);

    const auto scale = processorRef.editorScale;
    setSize ((int) (designWidth * scale), (int) (designHeight * scale));

    mainWindow = std::make_unique<MainWindow> (processorRef);
    mainWindow->setBounds (0, 0, PanelLayout::width, PanelLayout::height);
    addAndMakeVisible (*mainWindow);

    if (std::not_equal_to<float>() (scale, 1.0f))
        mainWindow->setTransform (juce::AffineTransform::scale (scale));

    windowSizeGuard.guardWindowOf (*this);
}

SpoolwarpAudioProcessorEditor::~SpoolwarpAudioProcessorEditor()
{
    mainWindow.reset();
}

void SpoolwarpAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void SpoolwarpAudioProcessorEditor::resized()
{
    if (! isVisible())
        return;

    // A window that another program made larger than the limits is resized back by the guard;
    // until then, the panel keeps to the largest size (and the smallest).
    const auto scale = (float) juce::jlimit (smallest.x, largest.x, getWidth()) / designWidth;
    processorRef.editorScale = scale;
    mainWindow->setTransform (juce::AffineTransform::scale (scale));
}

void SpoolwarpAudioProcessorEditor::parentHierarchyChanged()
{
    windowSizeGuard.guardWindowOf (*this);
}
