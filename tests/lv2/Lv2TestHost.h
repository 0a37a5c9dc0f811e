#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/*  A minimal LV2 host written against the C API alone, as the simplest hosts are: it loads the built
    library, instantiates the plug-in with only the features it is given, and drives its ports. */
namespace lv2test
{
    inline constexpr uint32_t numPorts = 13;
    inline constexpr uint32_t firstControlPort = 4;
    inline constexpr uint32_t enabledPort = 12;

    /** The bundle's binary, opened and closed again with the object's lifetime. */
    class Library
    {
    public:
        Library();
        ~Library();

        const LV2_Descriptor* plugin() const;
        const LV2UI_Descriptor* ui() const;
        bool isLoaded() const    { return handle != nullptr; }

        /** Why the library could not be opened. */
        std::string getError() const    { return error; }

    private:
        void* handle = nullptr;
        std::string error;
    };

    /** A URID map that numbers URIs in the order it first sees them. */
    class UridMap
    {
    public:
        UridMap();

        LV2_URID map (const char* uri);
        LV2_URID_Map* feature()    { return &lv2Map; }

    private:
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map lv2Map;
    };

    /** What a host hands the plug-in at instantiation. */
    struct HostFeatures
    {
        bool uridMap = true;
        std::optional<int32_t> maxBlockLength;
    };

    /** How a host lays out the memory of the audio ports: each port apart, each output in its own
        input's memory, each output in the other side's input's memory, or with no left input. */
    enum class PortMemory
    {
        apart,
        inPlace,
        crossed,
        noLeftInput
    };

    /** One instantiated, activated plug-in with its ports connected to buffers of its own. */
    class Instance
    {
    public:
        Instance (const Library&, double sampleRate, HostFeatures = {});
        ~Instance();

        bool isValid() const    { return handle != nullptr; }
        LV2_Handle getHandle() const    { return handle; }

        /** Sets a control port by its symbol, as a host's generic controls do. */
        void set (const std::string& symbol, float value);
        void setEnabled (bool isEnabled)    { controls[enabledPort] = isEnabled ? 1.0f : 0.0f; }

        static constexpr int longestBlock = 1 << 16;

        /** Runs the buffer through the plug-in in place, in calls of at most longestBlock frames. */
        void process (juce::AudioBuffer<float>&, int blockSize, PortMemory = PortMemory::apart);

        /** The program index saved through the state interface, or nothing when it saved none. */
        std::optional<int32_t> saveProgram();

        /** Restores a state holding one value under the program's key; returns the plug-in's answer. */
        LV2_State_Status restoreProgram (const void* value, size_t size, const char* type);

        UridMap& getMap()    { return map; }

    private:
        const LV2_Descriptor* descriptor;
        UridMap map;
        std::vector<LV2_Options_Option> options;
        int32_t maxBlockLength = 0;
        std::vector<LV2_Feature> featureStore;
        std::vector<const LV2_Feature*> features;
        LV2_Handle handle = nullptr;
        std::array<float, numPorts> controls {};
        std::vector<float> audio[4];
    };

    /** The control ports' symbols in port order, from the plug-in's parameter table. */
    std::vector<std::string> controlSymbols();

    /** How many threads this process runs now. */
    int countThreads();
}
