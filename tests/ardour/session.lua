-- Runs inside ardour7-lua (headless, Dummy backend):
--   ardour7-lua session.lua discover|create|reload SESSION_DIR [VST3_UID]
-- "discover" only lets Ardour register the bundles it finds, so that its VST3 scanner can then be run.
-- Prints one line per control and per step; ardour-check.sh judges the run by these lines, because
-- Ardour 7.3 can abort while it shuts down.

local phase, folder, vst3Uid = arg[1], arg[2], arg[3]
local lv2Uri = "https://ombrix.com/plugins/torvalune"

-- What Ardour sets through its own controls in each phase: LV2 properties in the parameter's own
-- units, VST3 parameters normalised. The change after the reload makes Ardour save the LV2
-- plug-in's state afresh, restored values and all. The VST3 plug-in first gets a factory program
-- from Ardour's preset list, so that the reload has a program to apply again around the edits.
local presetThroughArdour = { create = { vst3 = "Large Hall" } }
local setThroughArdour = {
  create = { lv2 = { ["Room Size"] = 0.25, ["High Pass"] = 150 }, vst3 = { ["Damping"] = 0.77, ["Dry/Wet"] = 0.55 } },
  reload = { lv2 = { ["Damping"] = 0.5 } },
}

-- Every control Ardour has for the track's plug-in, with the parameter's name as Ardour shows it.
local function controls (route)
  local automatable = route:nth_plugin (0):to_insert ():to_automatable ()
  local found = {}

  for _, parameter in ipairs (automatable:all_automatable_params ():table ()) do
    local control = automatable:automation_control (parameter, false)
    found[#found + 1] = { label = control:desc ().label, control = control, descriptor = control:desc () }
  end

  return found
end

local function report (step)
  for route in Session:get_routes ():iter () do
    if route:to_track ():isnil () == false then
      for _, c in ipairs (controls (route)) do
        print (string.format ("CONTROL %s %s %s value=%.6f default=%.6f lower=%.6f upper=%.6f",
                              step, route:name (), c.label:gsub (" ", "_"), c.control:get_value (),
                              c.descriptor.normal, c.descriptor.lower, c.descriptor.upper))
      end
    end
  end
end

local function roll ()
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (400000)
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (200000)
  print ("ROLLED to sample " .. Session:transport_sample ())
end

assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")

if phase == "discover" then
  assert (create_session (folder, "discover", 48000), "could not create a session")
  close_session ()
  print ("DONE " .. phase)
  return
end

if phase == "create" then
  assert (create_session (folder, "check", 48000), "could not create the session")

  for _, track in ipairs { { "lv2", lv2Uri, ARDOUR.PluginType.LV2 }, { "vst3", vst3Uid, ARDOUR.PluginType.VST3 } } do
    local route = Session:new_audio_track (2, 2, nil, 1, track[1], ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
    local plugin = ARDOUR.LuaAPI.new_plugin (Session, track[2], track[3], "")
    assert (not plugin:isnil (), "Ardour did not find the " .. track[1] .. " plug-in")
    route:add_processor_by_index (plugin, 0, nil, true)
  end

  report ("inserted")
else
  assert (load_session (folder, "check"), "could not load the session")
  report ("reloaded")
end

for format, name in pairs (presetThroughArdour[phase] or {}) do
  local plugin = Session:route_by_name (format):nth_plugin (0):to_insert ():plugin (0)
  assert (plugin:load_preset (plugin:preset_by_label (name)), "Ardour could not load the preset " .. name)
  print ("PRESET " .. format .. " " .. name)
end

for format, values in pairs (setThroughArdour[phase]) do
  for _, c in ipairs (controls (Session:route_by_name (format))) do
    if values[c.label] then
      c.control:set_value (values[c.label], PBD.GroupControlDisposition.NoGroup)
    end
  end
end

roll ()
report ("rolled")
Session:save_state ("", false, false, false, false, false)
print ("SAVED " .. phase)
close_session ()
print ("DONE " .. phase)
