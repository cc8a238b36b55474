# Writes Resources/MainMenu.plist, the menu bar's resource, from the table below:
#   python3 scripts/make-main-menu.py Resources/MainMenu.plist
# Tags are written by their names in Classes/Service/Services/VXMenuTags.def, a tool's item as
# the Tools menu's tag plus its mode in VXModes.h, so the code that finds them by name and this
# resource share one list.
import os, plistlib, re, sys
HERE = os.path.dirname(os.path.abspath(__file__))
SERVICES = os.path.join(HERE, "..", "Classes", "Service", "Services")
with open(os.path.join(SERVICES, "VXMenuTags.def")) as f:
    TAGS = {name: int(tag) for name, tag in re.findall(r"^VX_MENU_TAG\((VXMenuTag\w+), (\d+)\)$", f.read(), re.M)}
with open(os.path.join(SERVICES, "VXModes.h")) as f:
    MODES = {name: int(mode) for name, mode in re.findall(r"^\s*(VXMode\w+) = (\d+),$", f.read(), re.M)}
def tool(mode):
    return TAGS["VXMenuTagTools"] + MODES[mode]
def I(title, action="", key="", tag=None, vx=None, mods=None, items=None, target=None):
    d = {"title": title}
    if target: d["target"] = target
    if action: d["action"] = action
    if key: d["key"] = key
    if tag is not None: d["tag"] = tag if isinstance(tag, int) else TAGS[tag]
    if vx: d["vxIdentifier"] = vx; d.setdefault("action", "onAction:")
    if mods is not None: d["modifiers"] = mods
    if items is not None: d["items"] = items
    return d
def S(tag=None):
    d = {"separator": True}
    if tag is not None: d["tag"] = TAGS[tag]
    return d
menu = [
 I("CorvaneHDR", tag="VXMenuTagApplication", items=[
   I("About CorvaneHDR", "onAbout:"),
   S(),
   I("Install Plug-ins...", "installPlugins:"),
   I("Check for Updates...", tag="VXMenuTagCheckForUpdates"),
   I("Debug Window", "onShowDebugWindow:", "d", mods=["command", "option", "shift"]),
   S(),
   I("Quit <AppName>", "quit:", "q", target="VXDocumentController"),
 ]),
 I("File", tag="VXMenuTagFile", items=[
   I("Open...", key="o", vx="VXUIIdOpenDocument"),
   I("Open Recent", tag="VXMenuTagOpenRecent", items=[]),
   I("Show in File Manager", "showInFinder:", target="VXDocumentController"),
   S(),
   I("Close", "performClose:", "w"),
   I("Save", "saveDocument:", "s"),
   I("Save As...", "saveDocumentAs:", "S"),
   I("Print...", "printDocument:", "p"),
   # The share model puts Open In and Share after this separator, found by its tag.
   S(tag="VXMenuTagShareAnchor"),
   I("Export...", key="e", mods=["command", "shift"], vx="VXUIIdExportToImage"),
   S(),
   I("Batch Processing...", "batchProcessingAction:", "b"),
   I("Add Custom Presets...", "addCustomPresetAction:"),
   I("Import Presets...", "importPresetsMenuItemClicked:", target="VXDocumentController"),
   I("Import Preset Pack...", "importPresetPackMenuItemClicked:", target="VXDocumentController"),
   I("Show Presets Folder", vx="VXUIIdPresetsFolder"),
   I("Show Workspaces Folder", vx="VXUIIdWorkspacesFolder"),
 ]),
 I("Edit", tag="VXMenuTagEdit", items=[
   I("Undo", key="z", vx="VXUIIdUndo"),
   I("Redo", key="Z", vx="VXUIIdRedo"),
   S(),
   I("History", vx="VXUIIdHistory"),
 ]),
 I("Layers", tag="VXMenuTagLayers", items=[
   I("New Adjustment Layer", "addAdjustmentLayerAction:"),
   I("New Original Image Layer", "addOriginalImageLayer:"),
   I("New Texture Layer...", "addCustomTextureAction:"),
   I("HDR Brackets", tag="VXMenuTagHDRBrackets", items=[]),
   S(),
   I("Current Layer", "currentLayer:", tag="VXMenuTagCurrentLayer", items=[]),
   S(),
   I("Merge to Stamped Layer", "menuItemMergeToStampedLayerPressed:"),
   I("Merge Visible Layers", "menuItemMergeVisibleLayersPressed:"),
   I("Merge All Layers", "menuItemMergeAllLayersPressed:"),
 ]),
 I("Tools", tag="VXMenuTagTools", items=[
   I("Hand", "onToolSubmenuItemClick:", tag=tool("VXModeHand")),
   I("Brush", "onToolSubmenuItemClick:", tag=tool("VXModeBrush")),
   I("Clone and Stamp", "onToolSubmenuItemClick:", tag=tool("VXModeClone")),
   I("Erase", "onToolSubmenuItemClick:", tag=tool("VXModeErase")),
   I("Denoise", "onToolSubmenuItemClick:", tag=tool("VXModeDenoise")),
   I("Crop", "onToolSubmenuItemClick:", tag=tool("VXModeCrop")),
   I("Free Transform", "onToolSubmenuItemClick:", tag=tool("VXModeTransform")),
   I("Gradient", "onToolSubmenuItemClick:", tag=tool("VXModeGradient")),
   I("Radial", "onToolSubmenuItemClick:", tag=tool("VXModeRadial")),
   S(),
   I("Rotate Left", "onRotateLeft:", "["),
   I("Rotate Right", "onRotateRight:", "]"),
   I("Flip Horizontal", "flipHorizontalItemClick:"),
   I("Flip Vertical", "flipVerticalItemClick:"),
 ]),
 I("Mask", tag="VXMenuTagMask", items=[
   I("Feather", tag="VXMenuTagMaskFeather", vx="VXUIIdMaskFeather"),
   I("Density", tag="VXMenuTagMaskDensity", vx="VXUIIdMaskDensity"),
 ]),
 I("View", tag="VXMenuTagView", items=[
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
   I("Hide Histogram", "onShowOrHideHisto:", tag="VXMenuTagHideHistogram"),
   I("Hide Layers", "onShowOrHideLayers:", tag="VXMenuTagHideLayers"),
   I("Hide Side Toolbar", "showOrHideLeftToolbar:", tag="VXMenuTagHideSideToolbar"),
   I("Hide Presets", "showOrHidePresets:", tag="VXMenuTagHidePresets"),
   I("Hide All Toolbars", "showOrHideAllToolbars:", tag="VXMenuTagHideAllToolbars"),
   S(),
   I("Full Screen Preview", "onFullScreenPreview:", "f", mods=[]),
   I("Enter Full Screen", key="f", mods=["command", "control"], tag="VXMenuTagEnterFullScreen", vx="VXUIIdToggleFullScreen"),
 ]),
 I("Filters", tag="VXMenuTagFilters", items=[
   I("Add Filter...", "showEffectsPopover:"),
   I("Lens Correction", tag="VXMenuTagLensCorrection", vx="VXUIIdSpecialFilterLensCorrection"),
   I("Transform", tag="VXMenuTagTransform", vx="VXUIIdSpecialFilterTransform"),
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
 I("Plugins", tag="VXMenuTagPlugins", items=[]),
 I("Window", tag="VXMenuTagWindow", items=[
   I("Bring to Front", vx="VXUIIdWindowOrderFront"),
 ]),
 I("Help", tag="VXMenuTagHelp", items=[
   I("User Guide", "onUserGuide:"),
   I("Video Tutorials", "onVideoTutorials:"),
   I("Quarnel Blog", "onQuarnelBlog:"),
   I("Getting Started", "onHelpLaunchScreen:"),
   I("CorvaneHDR 2017", "onCorvaneHdr2017:"),
   S(),
   I("Log In", "maMenuItemPressed:", tag="VXMenuTagHelpLogIn"),
   I("Quick Access", "maMenuItemPressed:", tag="VXMenuTagHelpQuickAccess"),
   I("My Software", "maMenuItemPressed:", tag="VXMenuTagHelpMySoftware"),
   I("Photo Contest", "maMenuItemPressed:", tag="VXMenuTagHelpPhotoContest"),
   I("Exclusive Videos", "maMenuItemPressed:", tag="VXMenuTagHelpExclusiveVideos"),
   I("Contact Us", "maMenuItemPressed:", tag="VXMenuTagHelpContact"),
 ]),
]
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"items": menu}, f, sort_keys=True)
