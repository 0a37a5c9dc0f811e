/*
 * Exposes the plug-in and its UI to LV2 hosts through two static descriptor tables whose callbacks
 * cast the opaque handle back to an Lv2Plugin or Lv2Ui and forward the call. The host fetches each
 * table at index 0, gets a handle from its instantiate function and passes that handle to every
 * callback until cleanup deletes it. Extension data offers the state interface for the plug-in and
 * the idle and resize interfaces for the UI.
 */
#include "Lv2Plugin.h"
#include "Lv2Ui.h"

#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace torvalune::lv2
{
    namespace
    {
        // Valid only for handles made by instantiate or instantiateUi; the cast does no checking
        // of what it is given.
        Lv2Plugin& pluginOf (LV2_Handle handle)    { return *static_cast<Lv2Plugin*> (handle); }
        Lv2Ui& uiOf (LV2UI_Handle handle)          { return *static_cast<Lv2Ui*> (handle); }

        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
        {
            // NaN fails the first test but not the isfinite one, so it is refused too; returning
            // null tells the host that instantiation failed.
            if (sampleRate <= 0.0 || ! std::isfinite (sampleRate))
                return nullptr;

            // The host holds the handle until cleanup, the one place it is deleted.
            return new Lv2Plugin (sampleRate, features);
        }

        // Flags and features are ignored; the plug-in saves and restores its program index only.
        const LV2_State_Interface stateInterface
        {
            [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
            {
                return pluginOf (handle).save (store, stateHandle);
            },
            [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
            {
                return pluginOf (handle).restore (retrieve, stateHandle);
            }
        };

        const LV2_Descriptor pluginDescriptor
        {
            pluginUri,
            instantiate,
            [] (LV2_Handle handle, uint32_t port, void* data) { pluginOf (handle).connectPort (port, data); },
            [] (LV2_Handle handle) { pluginOf (handle).activate(); },
            [] (LV2_Handle handle, uint32_t numFrames) { pluginOf (handle).run (numFrames); },
            [] (LV2_Handle handle) { pluginOf (handle).deactivate(); },
            [] (LV2_Handle handle) { delete &pluginOf (handle); },
            [] (const char* uri) -> const void*
            {
                // Any other URI gets null, which the host reads as the extension being absent.
                return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
            }
        };

        //==============================================================================
        LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                    LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
        {
            // Instance access hands over the LV2_Handle that instantiate returned, so it is the
            // Lv2Plugin itself.
            auto* plugin = static_cast<Lv2Plugin*> (lv2_features_data (features, LV2_INSTANCE_ACCESS_URI));
            auto* parent = lv2_features_data (features, LV2_UI__parent);

            // One editor per instance: the processor has one active editor at most.
            if (plugin == nullptr || parent == nullptr || write == nullptr || plugin->getProcessor().getActiveEditor() != nullptr)
                return nullptr;

            // Resize and touch are optional: a missing one arrives as null, and Lv2Ui skips the
            // calls that would use it.
            auto* ui = new Lv2Ui (*plugin, write, controller, parent,
                                  static_cast<const LV2UI_Resize*> (lv2_features_data (features, LV2_UI__resize)),
                                  static_cast<const LV2UI_Touch*> (lv2_features_data (features, LV2_UI__touch)));
            *widget = ui->getWidget();
            return ui;
        }

        const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle) { return uiOf (handle).idle(); } };

        // The feature handle stays null; the callback casts the handle it receives to the UI.
        const LV2UI_Resize resizeInterface
        {
            nullptr,
            [] (LV2UI_Feature_Handle handle, int width, int height) { return uiOf (handle).hostResized (width, height); }
        };

        const LV2UI_Descriptor uiDescriptor
        {
            uiUri,
            instantiateUi,
            [] (LV2UI_Handle handle) { delete &uiOf (handle); },
            [] (LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
            {
                uiOf (handle).portEvent (port, bufferSize, format, buffer);
            },
            [] (const char* uri) -> const void*
            {
                if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                    return &idleInterface;

                if (std::strcmp (uri, LV2_UI__resize) == 0)
                    return &resizeInterface;

                return nullptr;
            }
        };
    }
}

// One plug-in and one UI per binary: any index above 0 gets null, which ends the host's
// enumeration.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &torvalune::lv2::pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &torvalune::lv2::uiDescriptor : nullptr;
}
