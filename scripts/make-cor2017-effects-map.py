# Writes Resources/Cor2017EffectsMap.plist, the table that fills layers of this version from
# presets of the previous one:
#   python3 scripts/make-cor2017-effects-map.py Resources/EffectsInfo.plist Resources/Cor2017EffectsMap.plist
#
# The previous version's own identifiers are not recorded anywhere we can read; until they are,
# every effect of the catalogue is taken to be fed by the previous-version effect of the same
# identifier, and every parameter by the one of the same identifier. No range is written: an
# archived value is mapped from the range archived beside it onto the parameter's range of
# today, and a parameter the old preset lacks keeps today's default. Rows known to differ can
# be given their "cor2017EffectID", "cor2017ParamID", "c17Def", "c17Min", "c17Max", "newMin"
# and "newMax" in OVERRIDES.
#
# The one exception is the curve effect: the previous version archived its four curves as one
# tone-curve cell ("VXToneCurveCell_ToneCurve"), which the reader splits into the channels
# "RGB", "R", "G" and "B"; those feed the curve effect's parameters of the same names.
import plistlib, sys

# effect identifier of today -> entry merged over the derived one (parameters entry by entry)
OVERRIDES = {}

catalogue = plistlib.load(open(sys.argv[1], "rb"))["AdjustmentLayers"]
table = {}
for layer in catalogue.values():
    for effect in layer.get("Effects", []):
        identifier = effect["Identifier"]
        parameters = {p: {"cor2017ParamID": p} for p in sorted(effect.get("Parameters", {}))}
        if not parameters:
            continue
        table[identifier] = {"cor2017EffectID": identifier, "parameters": parameters}
for identifier, entry in OVERRIDES.items():
    row = table.setdefault(identifier, {"cor2017EffectID": identifier, "parameters": {}})
    row.update({k: v for k, v in entry.items() if k != "parameters"})
    for p, e in entry.get("parameters", {}).items():
        row["parameters"].setdefault(p, {}).update(e)
assert set(table["VEXACurveEffect"]["parameters"]) == {"RGB", "R", "G", "B"}
with open(sys.argv[2], "wb") as out:
    plistlib.dump(table, out, sort_keys=True)
