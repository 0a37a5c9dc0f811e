/*
 * Drives the built LV2 binary the way a bare C-API host would. Library opens the shared object and
 * hands out its first plug-in and UI descriptors. Instance takes the plug-in descriptor and builds
 * its feature list: a URID map it owns and, when asked, an options array carrying the maximum
 * block length. It then instantiates the plug-in, sets each control port to its parameter-table
 * default, connects those ports and activates; destruction deactivates and then cleans up. URIDs
 * all come from the instance's own UridMap, so the plug-in, the state calls and any UI given the
 * same map see the same numbers.
 */
#include "Lv2TestHost.h"

#include "PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <dlfcn.h>

#include <filesystem>

namespace lv2test
{
    // RTLD_NOW resolves every undefined symbol at open, so a binary with an unresolved reference
    // fails here with dlerror's text rather than later at a call; RTLD_LOCAL keeps its symbols out
    // of the global namespace.
    Library::Library()
        : handle (dlopen (TORVALUNE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            error = dlerror();
    }

    Library::~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // Looks up the LV2 entry point on each call and asks only for index 0, the bundle's first
    // plug-in; a library that did not open or lacks the symbol gives nullptr.
    const LV2_Descriptor* Library::plugin() const
    {
        using Entry = const LV2_Descriptor* (*) (uint32_t);
        const auto entry = handle != nullptr ? reinterpret_cast<Entry> (dlsym (handle, "lv2_descriptor")) : nullptr;
        return entry != nullptr ? entry (0) : nullptr;
    }

    const LV2UI_Descriptor* Library::ui() const
    {
        using Entry = const LV2UI_Descriptor* (*) (uint32_t);
        const auto entry = handle != nullptr ? reinterpret_cast<Entry> (dlsym (handle, "lv2ui_descriptor")) : nullptr;
        return entry != nullptr ? entry (0) : nullptr;
    }

    //==============================================================================
    UridMap::UridMap()
    {
        lv2Map.handle = this;
        // The plug-in calls back through a plain C function pointer, so this captureless lambda
        // recovers the object from the handle set above; the object must therefore stay where it
        // is once feature() has been handed out.
        lv2Map.map = [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); };
    }

    LV2_URID UridMap::map (const char* uri)
    {
        // emplace inserts only a URI not seen before, so a repeated URI returns its first number;
        // new URIs get the size plus one, so the first maps to 1, the third new one to 3, and 0
        // stays unused.
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    //==============================================================================
    Instance::Instance (const Library& library, double sampleRate, HostFeatures hostFeatures)
        : descriptor (library.plugin())
    {
        if (descriptor == nullptr)
            return;

        // Allocated once, so that running blocks allocates nothing on the host's side.
        for (auto& channel : audio)
            channel.resize ((size_t) longestBlock);

        if (hostFeatures.uridMap)
            featureStore.push_back ({ LV2_URID__map, map.feature() });

        if (hostFeatures.maxBlockLength.has_value())
        {
            maxBlockLength = *hostFeatures.maxBlockLength;
            // The option points at the member maxBlockLength rather than at the optional, so the
            // value stays readable after the constructor returns, for as long as the instance
            // lives.
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                                 map.map (LV2_ATOM__Int), &maxBlockLength });
            // An all-zero option ends the array; options.data() is taken only after both pushes,
            // so no later reallocation can leave the feature pointing at freed memory.
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
            featureStore.push_back ({ LV2_OPTIONS__options, options.data() });
        }

        // Pointers are taken only after featureStore is complete, since each push_back may
        // reallocate it and move the features already stored.
        for (auto& feature : featureStore)
            features.push_back (&feature);

        features.push_back (nullptr);
        handle = descriptor->instantiate (descriptor, sampleRate, TORVALUNE_LV2_BUNDLE "/", features.data());

        if (handle == nullptr)
            return;

        // Control port firstControlPort + i takes parameter i's default, in table order; the
        // enabled port is then set to 1 so the plug-in starts active.
        const auto symbols = controlSymbols();

        for (size_t i = 0; i < symbols.size(); ++i)
            controls[firstControlPort + i] = torvalune::parameterTable[i].defaultValue;

        controls[enabledPort] = 1.0f;

        // Control ports are connected once, to the controls array, so set and setEnabled change
        // what the next run reads without reconnecting; audio ports 0 to 3 are connected block by
        // block in process.
        for (uint32_t port = firstControlPort; port < numPorts; ++port)
            descriptor->connect_port (handle, port, &controls[port]);

        descriptor->activate (handle);
    }

    Instance::~Instance()
    {
        if (handle != nullptr)
        {
            // Deactivate comes before cleanup, as the LV2 lifecycle requires; an instance whose
            // instantiation returned null is never deactivated.
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
    }

    void Instance::set (const std::string& symbol, float value)
    {
        const auto symbols = controlSymbols();
        // The symbol's position in controlSymbols is its offset from firstControlPort, so the
        // third symbol sets port 6.
        const auto found = std::find (symbols.begin(), symbols.end(), symbol);
        jassert (found != symbols.end());
        controls[firstControlPort + (size_t) std::distance (symbols.begin(), found)] = value;
    }

    void Instance::process (juce::AudioBuffer<float>& buffer, int blockSize, PortMemory memory)
    {
        jassert (blockSize <= longestBlock);

        // Which of the four buffers each output port writes.
        const std::array<size_t, 2> outputMemory = memory == PortMemory::inPlace ? std::array<size_t, 2> { 0, 1 }
                                                 : memory == PortMemory::crossed ? std::array<size_t, 2> { 1, 0 }
                                                                                 : std::array<size_t, 2> { 2, 3 };

        // Each pass runs at most blockSize frames: a 1000-sample buffer with blockSize 512 runs
        // 512 and then 488. The ports are reconnected on every pass, so each run sees the layout
        // chosen by memory.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);

            for (uint32_t channel = 0; channel < 2; ++channel)
            {
                std::copy_n (buffer.getReadPointer ((int) channel, start), length, audio[channel].begin());
                // With noLeftInput, input port 0 is connected to null, while the outputs still use
                // buffers 2 and 3. In inPlace mode output port 2 writes the left input's own
                // buffer; in crossed mode it writes the right input's buffer.
                const auto connected = ! (memory == PortMemory::noLeftInput && channel == 0);
                descriptor->connect_port (handle, channel, connected ? audio[channel].data() : nullptr);
                descriptor->connect_port (handle, channel + 2, audio[outputMemory[channel]].data());
            }

            descriptor->run (handle, (uint32_t) length);

            // Results are read back from whichever buffer each output wrote and overwrite the
            // caller's samples at the same offset.
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, start, audio[outputMemory[(size_t) channel]].data(), length);
        }
    }

    namespace
    {
        const LV2_State_Interface* stateInterface (const LV2_Descriptor* descriptor)
        {
            return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        }

        /** One value under one key, as a host's state holds it. */
        struct StoredValue
        {
            LV2_URID key = 0, type = 0;
            std::vector<char> bytes;
        };
    }

    std::optional<int32_t> Instance::saveProgram()
    {
        StoredValue stored;
        // Each store call replaces the whole StoredValue, so only the last value saved is kept.
        // The checks below then require it to be the program key, an atom Int and exactly four
        // bytes.
        const auto store = [] (LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
        {
            auto& target = *static_cast<StoredValue*> (self);
            target = { key, type, std::vector<char> (static_cast<const char*> (value), static_cast<const char*> (value) + size) };
            return LV2_STATE_SUCCESS;
        };

        if (stateInterface (descriptor)->save (handle, store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS
            || stored.key != map.map (JucePlugin_LV2URI "#program") || stored.type != map.map (LV2_ATOM__Int)
            || stored.bytes.size() != sizeof (int32_t))
            return {};

        int32_t program;
        // memcpy reads the four bytes without assuming that the vector's storage is aligned for
        // int32_t.
        std::memcpy (&program, stored.bytes.data(), sizeof (program));
        return program;
    }

    LV2_State_Status Instance::restoreProgram (const void* value, size_t size, const char* type)
    {
        // The type URI goes through the instance's own map, so its number matches the URIDs the
        // plug-in received at instantiation; the bytes are copied, so value is read only during
        // this call.
        StoredValue stored { map.map (JucePlugin_LV2URI "#program"), map.map (type),
                             std::vector<char> (static_cast<const char*> (value), static_cast<const char*> (value) + size) };

        const auto retrieve = [] (LV2_State_Handle self, uint32_t key, size_t* sizeOut, uint32_t* typeOut, uint32_t* flagsOut) -> const void*
        {
            const auto& source = *static_cast<const StoredValue*> (self);

            // Any key but the program's gets nullptr, which tells the plug-in that key is absent
            // from the state.
            if (key != source.key)
                return nullptr;

            *sizeOut = source.bytes.size();
            *typeOut = source.type;
            *flagsOut = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return source.bytes.data();
        };

        return stateInterface (descriptor)->restore (handle, retrieve, &stored, 0, nullptr);
    }

    //==============================================================================
    std::vector<std::string> controlSymbols()
    {
        std::vector<std::string> symbols;

        for (const auto& info : torvalune::parameterTable)
            symbols.push_back (info.id);

        return symbols;
    }

    // Counts the entries under /proc/self/task, where Linux lists one directory per thread of this
    // process.
    int countThreads()
    {
        const std::filesystem::directory_iterator tasks ("/proc/self/task");
        return (int) std::distance (std::filesystem::begin (tasks), std::filesystem::end (tasks));
    }
}
