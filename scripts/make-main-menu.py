# Writes Resources/MainMenu.plist, the menu bar's resource, from the table below:
#   python3 scripts/make-main-menu.py Resources/MainMenu.plist
import plistlib, sys
def I(title, action="", key="", tag=None, vx=None, mods=None, items=None, target=None):
    d = {"title": title}
    if target: d["target"] = target
    if action: d["action"] = action
    if key: d["key"] = key
    if tag is not None: d["tag"] = tag
    if vx: d["vxIdentifier"] = vx; d.setdefault("action", "onAction:")
    if mods is not None: d["modifiers"] = mods
    if items is not None: d["items"] = items
    return d
def S(tag=None):
    d = {"separator": True}
    if tag is not None: d["tag"] = tag
    return d
menu = [
 I("CorvaneHDR", tag=100, items=[
   I("About CorvaneHDR", "onAbout:"),
   S(),
   I("Install Plug-ins...", "installPlugins:"),
   I("Check for Updates...", tag=150),
   I("Debug Window", "onShowDebugWindow:", "d", mods=["command", "option", "shift"]),
   S(),
   I("Quit <AppName>", "quit:", "q", target="VXDocumentController"),
 ]),
 I("File", tag=200, items=[
   I("Open...", key="o", vx="VXUIIdOpenDocument"),
   I("Open Recent", tag=201610261822, items=[]),
   I("Show in File Manager", "showInFinder:", target="VXDocumentController"),
   S(),
   I("Close", "performClose:", "w"),
   I("Save", "saveDocument:", "s"),
   I("Save As...", "saveDocumentAs:", "S"),
   I("Print...", "printDocument:", "p"),
   # The share model puts Open In and Share after this separator, found by its tag.
   S(tag=208),
   I("Export...", key="e", mods=["command", "shift"], vx="VXUIIdExportToImage"),
   S(),
   I("Batch Processing...", "batchProcessingAction:", "b"),
   I("Add Custom Presets...", "addCustomPresetAction:"),
   I("Import Presets...", "importPresetsMenuItemClicked:", target="VXDocumentController"),
   I("Import Preset Pack...", "importPresetPackMenuItemClicked:", target="VXDocumentController"),
   I("Show Presets Folder", vx="VXUIIdPresetsFolder"),
   I("Show Workspaces Folder", vx="VXUIIdWorkspacesFolder"),
 ]),
 I("Edit", tag=300, items=[
   I("Undo", key="z", vx="VXUIIdUndo"),
   I("Redo", key="Z", vx="VXUIIdRedo"),
   S(),
   I("History", vx="VXUIIdHistory"),
 ]),
 I("Layers", tag=400, items=[
   I("New Adjustment Layer", "addAdjustmentLayerAction:"),
   I("New Original Image Layer", "addOriginalImageLayer:"),
   I("New Texture Layer...", "addCustomTextureAction:"),
   I("HDR Brackets", tag=465, items=[]),
   S(),
   I("Current Layer", "currentLayer:", tag=470, items=[]),
   S(),
   I("Merge to Stamped Layer", "menuItemMergeToStampedLayerPressed:"),
   I("Merge Visible Layers", "menuItemMergeVisibleLayersPressed:"),
   I("Merge All Layers", "menuItemMergeAllLayersPressed:"),
 ]),
 I("Tools", tag=600, items=[
   I("Hand", "onToolSubmenuItemClick:", tag=602),
   I("Brush", "onToolSubmenuItemClick:", tag=601),
   I("Clone and Stamp", "onToolSubmenuItemClick:", tag=603),
   I("Erase", "onToolSubmenuItemClick:", tag=605),
   I("Denoise", "onToolSubmenuItemClick:", tag=606),
   I("Crop", "onToolSubmenuItemClick:", tag=607),
   I("Free Transform", "onToolSubmenuItemClick:", tag=604),
   I("Gradient", "onToolSubmenuItemClick:", tag=609),
   I("Radial", "onToolSubmenuItemClick:", tag=610),
   S(),
   I("Rotate Left", "onRotateLeft:", "["),
   I("Rotate Right", "onRotateRight:", "]"),
   I("Flip Horizontal", "flipHorizontalItemClick:"),
   I("Flip Vertical", "flipVerticalItemClick:"),
 ]),
 I("Mask", tag=700, items=[
   I("Feather", tag=710, vx="VXUIIdMaskFeather"),
   I("Density", tag=711, vx="VXUIIdMaskDensity"),
 ]),
 I("View", tag=800, items=[
   I("Zoom In", key="+", vx="VXUIIdZoomIn"),
   I("Zoom Out", key="-", vx="VXUIIdZoomOut"),
   I("Actual Size", key="1", vx="VXUIIdZoomOriginalSize"),
   I("Fit to Screen", key="0", vx="VXUIIdZoomFit"),
   S(),
   I("Compare", "onCompare:", ";", mods=[]),
   I("Single View Mode", vx="VXUIIdSingleViewMode"),
   I("Show Clipping", "onShowHideClipping:", "j", mods=[]),
   I("Show Image Info", "showAdditionalImageInfo:"),
   S(),
   I("Hide Histogram", "onShowOrHideHisto:", tag=810),
   I("Hide Layers", "onShowOrHideLayers:", tag=811),
   I("Hide Side Toolbar", "showOrHideLeftToolbar:", tag=812),
   I("Hide Presets", "showOrHidePresets:", tag=813),
   I("Hide All Toolbars", "showOrHideAllToolbars:", tag=814),
   S(),
   I("Full Screen Preview", "onFullScreenPreview:", "f", mods=[]),
   I("Enter Full Screen", key="f", mods=["command", "control"], tag=807, vx="VXUIIdToggleFullScreen"),
 ]),
 I("Filters", tag=900, items=[
   I("Add Filter...", "showEffectsPopover:"),
   I("Lens Correction", tag=910, vx="VXUIIdSpecialFilterLensCorrection"),
   I("Transform", tag=920, vx="VXUIIdSpecialFilterTransform"),
   S(),
   I("Fix Lens Distortion", "onFixLensDistortion:"),
   I("Remove Chromatic Aberration", "onRemoveChromaticAberration:"),
   I("Defringe", "onDefringe:"),
   S(),
   I("Rasterize Layer", "rasterizeLayer:"),
   I("Reset All Filters", "resetFilters:"),
   I("Delete All Filters", "deleteAllFilters:"),
   I("Create New Preset...", "createNewPreset:"),
 ]),
 I("Plugins", tag=1300, items=[]),
 I("Window", tag=1100, items=[
   I("Bring to Front", vx="VXUIIdWindowOrderFront"),
 ]),
 I("Help", tag=1200, items=[
   I("User Guide", "onUserGuide:"),
   I("Video Tutorials", "onVideoTutorials:"),
   I("Quarnel Blog", "onQuarnelBlog:"),
   I("Getting Started", "onHelpLaunchScreen:"),
   I("CorvaneHDR 2017", "onCorvaneHdr2017:"),
   S(),
   I("Log In", "maMenuItemPressed:", tag=1201),
   I("Quick Access", "maMenuItemPressed:", tag=1203),
   I("My Software", "maMenuItemPressed:", tag=1204),
   I("Photo Contest", "maMenuItemPressed:", tag=1205),
   I("Exclusive Videos", "maMenuItemPressed:", tag=1206),
   I("Contact Us", "maMenuItemPressed:", tag=1207),
 ]),
]
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"items": menu}, f, sort_keys=True)
