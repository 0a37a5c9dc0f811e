"""Judges an ardour-check.sh run from what Ardour printed and from the plug-in states it saved.

Usage: judge.py CREATE_LOG RELOAD_LOG AUTOMATE_LOG LV2_STATE_AFTER_CREATE LV2_STATE_AFTER_RELOAD SESSION_FILE
"""

import base64
import re
import sys
import xml.etree.ElementTree as ElementTree

# label: (lower, upper, default) in the parameter's own units, as the LV2 bundle declares them
DECLARED = {
    "Room_Size": (0, 1, 0.6), "Damping": (0, 1, 0.3), "Stereo_Width": (0, 1, 1), "Dry/Wet": (0, 1, 0.2),
    "High_Pass": (20, 1000, 20), "Low_Pass": (1000, 20000, 20000), "Freeze": (0, 1, 0), "Bypass": (0, 1, 0),
}
SWITCHES = {"Freeze", "Bypass"}
SKEWED = {"High_Pass", "Low_Pass"}

# The factory program that session.lua applies to both plug-ins, and its index among the programs.
PRESET = {"Room_Size": 0.9, "Damping": 0.15, "Stereo_Width": 1, "Dry/Wet": 0.35,
          "High_Pass": 20, "Low_Pass": 18000, "Freeze": 0, "Bypass": 0}
PRESET_PROGRAM = 2

# What session.lua sets through Ardour's controls, before saving and after the reload.
SET_IN_LV2 = {"Room_Size": 0.25, "High_Pass": 150}
SET_IN_VST3 = {"Damping": 0.77, "Dry/Wet": 0.55}

# The same program, normalised, as a VST3 host reads it, and in the parameters' own units, as the
# plug-in saves it, with the edits that session.lua makes after it.
PRESET_IN_VST3 = {"Room_Size": 0.9, "Damping": 0.15, "Stereo_Width": 1, "Dry/Wet": 0.35,
                  "High_Pass": 0, "Low_Pass": 0.967183, "Freeze": 0, "Bypass": 0}
HELD_IN_VST3 = {"room": 0.9, "damp": 0.77, "width": 1, "mix": 0.55,
                "highpass": 20, "lowpass": 18000, "freeze": 0, "bypass": 0}

# The same default values, normalised, as a VST3 host reads them.
VST3_DEFAULTS = {"Room_Size": 0.6, "Damping": 0.3, "Stereo_Width": 1, "Dry/Wet": 0.2,
                 "High_Pass": 0, "Low_Pass": 1, "Freeze": 0, "Bypass": 0}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def close(a, b):
    return abs(a - b) <= 1e-5 * max(1.0, abs(b))


def controls(log, step, track):
    """The first control of each label that Ardour printed for this step and track."""
    found = {}
    pattern = re.compile(r"^CONTROL (\S+) (\S+) (\S+) value=(\S+) default=(\S+) lower=(\S+) upper=(\S+)"
                         r" toggled=(\S+) logarithmic=(\S+)$")

    for line in open(log):
        match = pattern.match(line.strip())

        if match and match[1] == step and match[2] == track and match[3] not in found:
            found[match[3]] = {"value": float(match[4]), "default": float(match[5]), "lower": float(match[6]),
                               "upper": float(match[7]), "toggled": match[8] == "true",
                               "logarithmic": match[9] == "true"}

    return found


def levels(log):
    """The output level of each track in the automation run, the louder channel's, in dB."""
    found = {}

    for line in open(log):
        match = re.match(r"^LEVEL (\S+) (\S+) (\S+)$", line.strip())

        if match:
            found[match[1]] = max(float(match[2]), float(match[3]))

    return found


def saved_program(state_ttl):
    """The program index in an LV2 state that Ardour wrote, or None."""
    if not state_ttl:
        return None

    match = re.search(r'#program>\s*"?(-?\d+)', open(state_ttl).read())
    return int(match[1]) if match else None


def vst3_plugin_values(session_file):
    """The values the VST3 plug-in saved in the chunk Ardour keeps in the session file."""
    chunk = ElementTree.parse(session_file).find(".//Processor[@type='vst3']/vst3/chunk")

    if chunk is None:
        return {}

    match = re.search(rb"<PARAMS.*?</PARAMS>", base64.b64decode(chunk.text), re.DOTALL)
    return {p.get("id"): float(p.get("value")) for p in ElementTree.fromstring(match[0]).iter("PARAM")} if match else {}


def check_lv2_values(shown, expected, when):
    for label, value in expected.items():
        check(label in shown and close(shown[label]["value"], value),
              f"Ardour's LV2 control {label} {when} reads {shown.get(label, {}).get('value', 'nothing')}, not {value}")


create_log, reload_log, automate_log, state_after_create, state_after_reload, session_file = sys.argv[1:7]

# What Ardour reads from our LV2 metadata: exactly our eight controls (the host's bypass port is not
# one), their ranges, defaults and kinds, and the defaults as their values on insert.
inserted = controls(create_log, "inserted", "lv2")
check(set(inserted) == set(DECLARED), f"Ardour's LV2 controls are {sorted(inserted)}, not {sorted(DECLARED)}")

for label, (lower, upper, default) in DECLARED.items():
    control = inserted.get(label)
    check(control is not None, f"Ardour shows no LV2 control {label}")

    if control is not None:
        check(close(control["lower"], lower) and close(control["upper"], upper) and close(control["default"], default),
              f"Ardour reads LV2 {label} as {control['lower']} to {control['upper']}, default {control['default']}")
        check(control["toggled"] == (label in SWITCHES), f"Ardour's LV2 {label} is toggled: {control['toggled']}")
        check(control["logarithmic"] == (label in SKEWED), f"Ardour's LV2 {label} is logarithmic: {control['logarithmic']}")

check_lv2_values(inserted, {label: default for label, (_, _, default) in DECLARED.items()}, "on insert")
check_lv2_values(controls(create_log, "preset", "lv2"), PRESET, "after the preset")
check_lv2_values(controls(create_log, "rolled", "lv2"), {**PRESET, **SET_IN_LV2}, "after Ardour set it")
check_lv2_values(controls(reload_log, "reloaded", "lv2"), {**PRESET, **SET_IN_LV2}, "after the reload")

# The plug-in's own state holds the program index, which the preset set and the reload restored.
for when, state in (("saved", state_after_create), ("saved after the reload", state_after_reload)):
    program = saved_program(state)
    check(program == PRESET_PROGRAM, f"the LV2 plug-in's state {when} holds program {program}, not {PRESET_PROGRAM}")

# A VST3 host reads the plug-in's own values, and keeps what it set after a program across a reload,
# though Ardour selects that program again when it reopens the session.
for step, log, expected in (("inserted", create_log, VST3_DEFAULTS),
                            ("preset", create_log, PRESET_IN_VST3),
                            ("rolled", create_log, {**PRESET_IN_VST3, **SET_IN_VST3}),
                            ("reloaded", reload_log, {**PRESET_IN_VST3, **SET_IN_VST3}),
                            ("rolled", reload_log, {**PRESET_IN_VST3, **SET_IN_VST3})):
    shown = controls(log, step, "vst3")

    for label, value in expected.items():
        check(label in shown and close(shown[label]["value"], value),
              f"Ardour's VST3 control {label} {step} reads {shown.get(label, {}).get('value', 'nothing')}, not {value}")

# Our Bypass is the VST3 host's bypass switch: Ardour lists one control of that name, not two.
bypass_controls = sum(1 for line in open(create_log) if line.startswith("CONTROL inserted vst3 Bypass "))
check(bypass_controls == 1, f"Ardour lists {bypass_controls} VST3 controls named Bypass, not one")

# The VST3 plug-in itself holds the edits after the reload, as saved again at its end.
held = vst3_plugin_values(session_file)
check(held.keys() == HELD_IN_VST3.keys() and all(close(held[k], v) for k, v in HELD_IN_VST3.items()),
      f"the VST3 plug-in's state saved after the reload holds {held}, not {HELD_IN_VST3}")

# Automated Dry/Wet reaches the sound: the cut-offs leave little of the sine in the wet path, so the
# automated instance sounds like the one set fully wet, far below the dry one.
level = levels(automate_log)
check({"dry", "wet", "automated"} <= set(level), f"the automation run printed levels for {sorted(level)}")

if {"dry", "wet", "automated"} <= set(level):
    check(level["wet"] < level["dry"] - 6, f"Dry/Wet set in Ardour changes nothing: {level}")
    check(abs(level["automated"] - level["wet"]) < abs(level["automated"] - level["dry"]) and level["automated"] < level["dry"] - 6,
          f"automated Dry/Wet does not reach the sound: {level}")

for failure in failures:
    print("FAILED:", failure)

print(f"Ardour check: {'passed' if not failures else f'{len(failures)} failed'}")
sys.exit(1 if failures else 0)
