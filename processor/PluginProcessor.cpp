/*
 * Wraps the tape echo engine for a JUCE host. Parameter objects are built from the FxParams table,
 * and OrqParameter::setValue clamps each change and forwards it to the engine unless
 * engineUnavailable is set. prepareToPlay picks an engine rate of 48000 or 44100 Hz, rebuilds the
 * engine only when that rate changes, and pushes every parameter value to it. processBlock runs
 * one engine sample every decimation + 1 host samples and passes the samples between them through.
 * MIDI controllers are mapped onto parameters, and parameter values are saved and restored through
 * StateFormat.
 */
#include "PluginProcessor.h"
#include "OutputLimit.h"
#include "PluginEditor.h"
#include "StateFormat.h"
#include "Truncation.h"

#include <cmath>
#include <functional>
#include <new>

namespace
{
    // 48000 for the exact multiples of 48 kHz, 44100 for every other host rate.
    float engineRateFor (double hostRate) noexcept
    {
        // Exact comparison, so 96000 gives 48000 while 88200 or 47999.9 gives 44100.
        const auto is = [hostRate] (double rate) { return std::equal_to<double>() (hostRate, rate); };
        return (is (48000.0) || is (96000.0) || is (192000.0) || is (384000.0)) ? 48000.0f : 44100.0f;
    }

    // A sound stand-in for a non-finite sample: full scale of its sign for infinities, 0 for NaN.
    float replaceNonFinite (float x) noexcept
    {
        if (std::isnan (x))
            return 0.0f;

        // Reached only for infinities here: +inf gives 1 and -inf gives -1.
        return x > 0.0f ? 1.0f : -1.0f;
    }

    // Passes a sample through unchanged unless it is not finite.
    float passSample (float x) noexcept
    {
        return std::isfinite (x) ? x : replaceNonFinite (x);
    }
}

//==============================================================================
SpoolwarpAudioProcessor::OrqParameter::OrqParameter (SpoolwarpAudioProcessor& ownerToUse, const FxParamInfo& row)
    : owner (&ownerToUse),
      range (row.range),
      value ((float) row.defaultMidi / (float) row.range),
      defaultValue ((float) row.defaultMidi / (float) row.range),
      textId (row.textId),
      name (row.name)
{
}

float SpoolwarpAudioProcessor::OrqParameter::getValue() const noexcept
{
    return value;
}

void SpoolwarpAudioProcessor::OrqParameter::setValue (float newValue) noexcept
{
    // A non-finite value would silence the dry path and stop the tape, and be saved again: it never
    // becomes a parameter's value. A finite one is kept within the range the engine is designed for.
    if (! std::isfinite (newValue))
        return;

    // A finite value is clamped before the engine sees it, for example 1.5 becomes 1 and -0.2
    // becomes 0.
    value = juce::jlimit (0.0f, 1.0f, newValue);

    if (owner->engineUnavailable)
        return;

    const int index = getParameterIndex();

    // Guards the params lookup below against a parameter that has no valid index.
    if (index < 0 || index >= numFxParams)
        return;

    // The value is read back through params, so the engine receives the clamped value.
    owner->engine->SetParameter (index, owner->params[index]->getValue());
}

float SpoolwarpAudioProcessor::OrqParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String SpoolwarpAudioProcessor::OrqParameter::getName (int) const
{
    return name;
}

juce::String SpoolwarpAudioProcessor::OrqParameter::getLabel() const
{
    return {};
}

float SpoolwarpAudioProcessor::OrqParameter::getValueForText (const juce::String& text) const
{
    // Parses the text as a float with no range mapping and does not set the value itself.
    return text.getFloatValue();
}

bool SpoolwarpAudioProcessor::OrqParameter::isMetaParameter() const
{
    return true;
}

juce::AudioProcessorParameter::Category SpoolwarpAudioProcessor::OrqParameter::getCategory() const
{
    return genericParameter;
}

//==============================================================================
SpoolwarpAudioProcessor::SpoolwarpAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
    // Parameters are added in FxParams order, so the index the host reports matches i here and in
    // params and midiMap.
    for (int i = 0; i < numFxParams; ++i)
    {
        const auto& row = FxParams[i];
        auto parameter = std::make_unique<OrqParameter> (*this, row);
        params[i] = parameter.get();
        addParameter (parameter.release());
        midiMap[i] = { row.midiCC, 0, 0, 127 };
    }

    // An engineRate of 0 matches no real rate, so the first prepareToPlay always replaces this
    // 44100 Hz engine. This engine exists so that setValue has a target before preparation.
    engineRate = 0.0f;
    engine = std::make_unique<CSpoolwarp> (44100.0f);
    engineUnavailable = false;
}

SpoolwarpAudioProcessor::~SpoolwarpAudioProcessor()
{
    // Raised before the reset so that setValue and processBlock stop touching the engine while it
    // is destroyed.
    engineUnavailable = true;
    engine.reset();
}

//==============================================================================
const juce::String SpoolwarpAudioProcessor::getName() const
{
    return "Spoolwarp";
}

double SpoolwarpAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool SpoolwarpAudioProcessor::acceptsMidi() const
{
    return true;
}

bool SpoolwarpAudioProcessor::producesMidi() const
{
    // processBlock clears the MIDI buffer after reading it, so nothing is actually emitted.
    return true;
}

bool SpoolwarpAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* SpoolwarpAudioProcessor::createEditor()
{
    return new SpoolwarpAudioProcessorEditor (*this);
}

bool SpoolwarpAudioProcessor::hasEditor() const
{
    return true;
}

int SpoolwarpAudioProcessor::getNumPrograms()
{
    return 1;
}

int SpoolwarpAudioProcessor::getCurrentProgram()
{
    return 0;
}

void SpoolwarpAudioProcessor::setCurrentProgram (int) {}
void SpoolwarpAudioProcessor::changeProgramName (int, const juce::String&) {}

const juce::String SpoolwarpAudioProcessor::getProgramName (int)
{
    return "This plugin has no programs.";
}

int SpoolwarpAudioProcessor::getIntParamIdFromTextId (juce::String textId)
{
    for (int i = 0; i < numFxParams; ++i)
        if (juce::String (FxParams[i].textId) == textId)
            return i;

    return -1;
}

//==============================================================================
std::unique_ptr<CSpoolwarp> SpoolwarpAudioProcessor::createEngine (float rate)
{
    return std::make_unique<CSpoolwarp> (rate);
}

void SpoolwarpAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Host 96000 gives engine 48000 and decimation 96000 / 48000 - 1 = 1, so the engine runs every
    // second sample. Host 50000 gives 44100, 1.13 truncates to 1, and decimation is 0.
    const float rate = engineRateFor (sampleRate);

    if (std::not_equal_to<float>() (engineRate, rate))
        replaceEngine (rate);

    // The engine that runs sets the decimation: after a failed rebuild that is the old one.
    // An absurd rate truncates to INT32_MIN, which wraps to INT32_MAX here as the machine's subtraction does.
    decimation = (int32_t) ((uint32_t) truncateToInt32 ((float) sampleRate / engine->dsp->sampleRate) - 1u);
    // Also re-enables the engine after a failed rebuild or after releaseResources.
    engineUnavailable = false;
}

void SpoolwarpAudioProcessor::replaceEngine (float rate)
{
    std::unique_ptr<CSpoolwarp> newEngine;

    try
    {
        // Only allocation failure is handled; engineRate stays unchanged on failure.
        newEngine = createEngine (rate);
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory: keep playing on the current engine, which may be the constructor's engine
        // that never received the values; the next prepareToPlay retries.
        engineUnavailable = false;
        pushParametersToEngine();
        return;
    }

    // The flag stays up for the whole swap and while the old engine is freed by newEngine.reset(),
    // so other paths skip the engine meanwhile.
    engineRate = rate;
    engineUnavailable = true;
    engine.swap (newEngine);
    newEngine.reset();
    engineUnavailable = false;
    pushParametersToEngine();
}

void SpoolwarpAudioProcessor::pushParametersToEngine() noexcept
{
    for (int i = 0; i < numFxParams; ++i)
    {
        engine->SetParameter (i, params[i]->getValue());

        // Stops early if the engine became unavailable partway through the loop.
        if (engineUnavailable)
            return;
    }
}

void SpoolwarpAudioProcessor::releaseResources()
{
    if (engine == nullptr)
        return;

    // Only the filter states are cleared; the tape contents and the parameter values stay.
    engine->ResetFilters();
    engineUnavailable = false;
}

//==============================================================================
void SpoolwarpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numIns = juce::jmin (getTotalNumInputChannels(), numChannels);
    const int numOuts = juce::jmin (getTotalNumOutputChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();

    // Output channels that have no matching input start silent.
    for (int channel = numIns; channel < numOuts; ++channel)
        buffer.clear (channel, 0, numSamples);

    // MIDI is handled before any audio, so controller changes apply from the block's first sample.
    handleMidi (midiMessages);
    midiMessages.clear();

    if (numChannels == 0)
        return;

    float* const left = buffer.getWritePointer (0);
    float* const right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const bool stereoIn = numIns == 2;
    const bool stereoOut = numOuts == 2;
    // count restarts at 0 in every block, so each block's first sample goes through the engine.
    // With decimation 1, a 3-sample block processes samples 0 and 2.
    int count = 0;

    for (int s = 0; s < numSamples; ++s)
    {
        float l = left[s];
        // With a mono input, the right channel is fed from the left.
        float r = stereoIn ? right[s] : left[s];

        if (count == 0)
        {
            if (engineUnavailable)
            {
                // While the engine is unavailable, the engine samples become silence; the samples
                // between them still pass through.
                l = 0.0f;
                r = 0.0f;
            }
            else
            {
                engine->Process (l, r);
                // The engine output is limited to [-1, 1] before it reaches the host.
                l = limitOutput (l);
                r = limitOutput (r);
            }
        }
        else
        {
            // Samples between engine steps keep the host's input, with non-finite values replaced.
            l = passSample (l);
            r = passSample (r);
        }

        count = count >= decimation ? 0 : count + 1;

        left[s] = l;

        // With a mono output, only the left result is written.
        if (stereoOut)
            right[s] = r;
    }
}

void SpoolwarpAudioProcessor::handleMidi (const juce::MidiBuffer& midiMessages) noexcept
{
    for (const auto metadata : midiMessages)
    {
        if (engineUnavailable)
            continue;

        const auto* bytes = metadata.data;

        // Only control-change messages of at least 3 bytes are used. The low nibble gives a
        // channel from 1 to 16.
        if (metadata.numBytes < 3 || (bytes[0] & 0xf0) != 0xb0)
            continue;

        handleController ((bytes[0] & 0x0f) + 1, bytes[1], bytes[2]);
    }
}

void SpoolwarpAudioProcessor::handleController (int channel, int controller, int controllerValue) noexcept
{
    for (int i = 0; i < numFxParams; ++i)
    {
        const auto& entry = midiMap[i];

        if (entry.controller != controller)
            continue;

        // A map channel of 0 matches every channel.
        if (entry.channel != 0 && entry.channel != channel)
            continue;

        // This returns rather than continues, so no later parameter with the same controller is
        // updated.
        if (entry.high == entry.low)
            return;

        const int32_t span = entry.high - entry.low;
        const int32_t base = juce::jmin (entry.low, entry.high);
        const float scale = 127.0f / (float) std::abs (span) + 0.00000001f;
        // With low 0 and high 127, the span is 127 and scale is about 1, so value 64 gives 64
        // steps and 64/127 ≈ 0.504. With low 127 and high 0, the span is -127 and the result is
        // 127 - 64 = 63.
        const int32_t steps = juce::jmin ((int32_t) ((float) (controllerValue - base) * scale), (int32_t) 127);
        const int32_t result = span > 0 ? steps : 127 - steps;
        const float newValue = (float) result / 127.0f;

        params[i]->setValue (newValue);
        // Notifies the host and the editor of the change that came in over MIDI.
        params[i]->sendValueChangedMessageToListeners (newValue);
    }
}

//==============================================================================
void SpoolwarpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateFormat::Values values;

    // Values are stored in parameter index order.
    for (int i = 0; i < numFxParams; ++i)
        values[(size_t) i] = params[i]->getValue();

    copyXmlToBinary (*StateFormat::createDocument (values), destData);
}

void SpoolwarpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Each entry goes through setValue, which drops non-finite values and clamps finite ones to
    // [0, 1].
    for (const auto& entry : StateFormat::readEntries (data, sizeInBytes))
        params[entry.row]->setValue (entry.value);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SpoolwarpAudioProcessor();
}
