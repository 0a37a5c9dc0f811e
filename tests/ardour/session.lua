-- Runs inside ardour7-lua (headless, Dummy backend):
--   ardour7-lua session.lua discover|create|reload|automate SESSION_DIR [VST3_UID]
-- "discover" only lets Ardour register the bundles it finds, so that its VST3 scanner can then be run.
-- "automate" plays a sine through three LV2 instances, one with its Dry/Wet automated, and prints
-- their output levels.
-- Prints one line per control and per step; ardour-check.sh judges the run by these lines, because
-- Ardour 7.3 can abort while it shuts down.

local phase, folder, vst3Uid = arg[1], arg[2], arg[3]
local lv2Uri = "https://ombrix.com/plugins/torvalune"

-- The factory program each plug-in gets from Ardour's preset list after inserting, before Ardour sets
-- anything itself: an LV2 preset goes through the ports and the plug-in's state, a VST3 one through
-- the wrapper's Program parameter, which Ardour applies again when it reloads, around the edits.
local presetThroughArdour = { create = { lv2 = "Large Hall", vst3 = "Large Hall" } }

-- What Ardour sets through its own controls in each phase: LV2 control ports in the parameter's own
-- units, VST3 parameters normalised. The change after the reload makes Ardour save the LV2
-- plug-in's state afresh, restored values and all.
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
        print (string.format ("CONTROL %s %s %s value=%.6f default=%.6f lower=%.6f upper=%.6f toggled=%s logarithmic=%s",
                              step, route:name (), c.label:gsub (" ", "_"), c.control:get_value (),
                              c.descriptor.normal, c.descriptor.lower, c.descriptor.upper,
                              tostring (c.descriptor.toggled), tostring (c.descriptor.logarithmic)))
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

local function control (route, label)
  for _, c in ipairs (controls (route)) do
    if c.label == label then
      return c.control
    end
  end
end

if phase == "automate" then
  -- The Dummy backend's inputs play a sine; the tracks monitor their input.
  assert (AudioEngine:set_device_name ("Sine Wave") == 0, "the Dummy backend has no sine input")
  assert (create_session (folder, "automate", 48000), "could not create the session")

  -- Cut-offs that keep little of the sine in the wet path, so that Dry/Wet sets the level. Only the
  -- automation, not the control's own value, turns the "automated" instance's Dry/Wet up.
  local mixes = { dry = 0, wet = 1, automated = 0 }

  for _, name in ipairs { "dry", "wet", "automated" } do
    local route = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
    route:to_track ():monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    route:add_processor_by_index (ARDOUR.LuaAPI.new_plugin (Session, lv2Uri, ARDOUR.PluginType.LV2, ""), 0, nil, true)

    control (route, "High Pass"):set_value (1000, PBD.GroupControlDisposition.NoGroup)
    control (route, "Low Pass"):set_value (1000, PBD.GroupControlDisposition.NoGroup)
    control (route, "Dry/Wet"):set_value (mixes[name], PBD.GroupControlDisposition.NoGroup)
  end

  local automated = control (Session:route_by_name ("automated"), "Dry/Wet")
  automated:alist ():add (Temporal.timepos_t (0), 1, false, false)
  automated:alist ():add (Temporal.timepos_t (48000 * 60), 1, false, false)
  automated:set_automation_state (ARDOUR.AutoState.Play)

  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (1500000)

  for _, name in ipairs { "dry", "wet", "automated" } do
    local meter = Session:route_by_name (name):peak_meter ()
    print (string.format ("LEVEL %s %.3f %.3f", name, meter:meter_level (0, ARDOUR.MeterType.MeterPeak),
                          meter:meter_level (1, ARDOUR.MeterType.MeterPeak)))
  end

  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (200000)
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

  for format, name in pairs (presetThroughArdour[phase]) do
    local plugin = Session:route_by_name (format):nth_plugin (0):to_insert ():plugin (0)
    local preset = plugin:preset_by_label (name)
    assert (preset ~= nil, "Ardour lists no " .. format .. " preset " .. name)
    assert (plugin:load_preset (preset), "Ardour could not apply the " .. format .. " preset " .. name)
  end

  report ("preset")
else
  assert (load_session (folder, "check"), "could not load the session")
  report ("reloaded")
end

for format, values in pairs (setThroughArdour[phase]) do
  for label, value in pairs (values) do
    control (Session:route_by_name (format), label):set_value (value, PBD.GroupControlDisposition.NoGroup)
  end
end

roll ()
report ("rolled")
Session:save_state ("", false, false, false, false, false)
print ("SAVED " .. phase)
close_session ()
print ("DONE " .. phase)
