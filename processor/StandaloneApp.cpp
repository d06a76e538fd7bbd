// The stand-alone application: the framework's own, except that it refuses a saved state in the
// settings file that the framework's plug-in holder could not read safely, before it reads it; reads
// only small regular files as settings and state files; and saves the state on every way of quitting.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "QuitSignals.h"
#include "SmallFile.h"
#include "StateFormat.h"

namespace
{
    /** "Load a saved state...": the framework's dialog and message, but only a small regular file is
        read, so a FIFO, a device or a huge file is refused at once.
    */
    class StateFileLoader
    {
    public:
        void askUser (juce::StandalonePluginHolder& holder)
        {
            chooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), holder.getLastFile(), juce::String());
            chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [&holder] (const juce::FileChooser& fc) { load (holder, fc); });
        }

    private:
        static void load (juce::StandalonePluginHolder& holder, const juce::FileChooser& fc)
        {
            if (fc.getResult() == juce::File())
                return;

            holder.setLastFile (fc);

            if (const auto data = SmallFile::read (fc.getResult()))
                holder.processor->setStateInformation (data->getData(), (int) data->getSize());
            else
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                                        TRANS ("Couldn't read from the specified file!"));
        }

        std::unique_ptr<juce::FileChooser> chooser;
    };

    /** The framework's window with its Options menu, whose "Load a saved state..." goes through
        StateFileLoader.
    */
    class SpoolwarpWindow : public juce::StandaloneFilterWindow
    {
    public:
        using StandaloneFilterWindow::StandaloneFilterWindow;

    private:
        enum MenuItem
        {
            audioSettings = 1,
            saveState,
            loadState,
            resetState
        };

        void buttonClicked (juce::Button*) override
        {
            juce::PopupMenu m;
            m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
            m.addSeparator();
            m.addItem (saveState, TRANS ("Save current state..."));
            m.addItem (loadState, TRANS ("Load a saved state..."));
            m.addSeparator();
            m.addItem (resetState, TRANS ("Reset to default state"));

            m.showMenuAsync (juce::PopupMenu::Options(), [window = juce::Component::SafePointer<SpoolwarpWindow> (this)] (int result)
            {
                if (window != nullptr)
                    window->handleChoice (result);
            });
        }

        void handleChoice (int result)
        {
            if (result == loadState)
                loader.askUser (*pluginHolder);
            else if (result != 0)
                handleMenuResult (result);
        }

        StateFileLoader loader;
    };

    class SpoolwarpStandaloneApp : public juce::JUCEApplication
    {
    public:
        SpoolwarpStandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
#endif
            appProperties.setStorageParameters (options);
            settingsFile = options.getDefaultFile();
        }

        const juce::String getApplicationName() override { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            quitSignals = std::make_unique<QuitSignals> ([this] { quitOnce(); });
            auto* settings = openSettings();

            // An unreadable state becomes an empty one, so the processor starts from its defaults and
            // the next save writes a sound state; every other setting stays. (Removing the key would
            // not do: the framework's fallback settings come from the same file.)
            if (settings->containsKey (stateKey) && ! StateFormat::isMemoryBlockText (settings->getValue (stateKey)))
                settings->setValue (stateKey, juce::MemoryBlock().toBase64Encoding());

            juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
            mainWindow = std::make_unique<
                SpoolwarpWindow> (getApplicationName(),
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false, juce::String(), nullptr,
                                  juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels)));
            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            mainWindow = nullptr;
            appProperties.saveIfNeeded();
            quitSignals = nullptr;
        }

        void systemRequestedQuit() override
        {
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        static constexpr const char* stateKey = "filterState";

        // The settings file, unless something is at its path that could not be read safely (a FIFO,
        // a device, a directory, a huge file): then the application runs on defaults held in memory,
        // saves nothing and leaves that path alone.
        juce::PropertySet* openSettings()
        {
            if (SmallFile::isAbsentOrReadable (settingsFile))
                return appProperties.getUserSettings();

            return &settingsInMemory;
        }

        // A signal asks to quit as the window's close button does; repeated signals add nothing.
        void quitOnce()
        {
            if (! quitRequested)
                systemRequestedQuit();

            quitRequested = true;
        }

        juce::ApplicationProperties appProperties;
        juce::File settingsFile;
        juce::PropertySet settingsInMemory;
        std::unique_ptr<QuitSignals> quitSignals;
        bool quitRequested = false;
        std::unique_ptr<SpoolwarpWindow> mainWindow;
    };
}

JUCE_CREATE_APPLICATION_DEFINE (SpoolwarpStandaloneApp)
