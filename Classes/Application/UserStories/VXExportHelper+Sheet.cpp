/*
 * Runs the export sheet from the panel's setup to the caller's completion. Both public entry
 * points go through showSheet, which differs for them in the kind of panel and its button title.
 * The options view is built from the given info, placed in the panel and, on OK, read back into a
 * new info object. Cancelling ends without calling the completion.
 */
#include "Classes/Application/UserStories/VXExportHelper.h"

#include <QApplication>
#include <QPointer>

#include <filesystem>

#include "Classes/Application/UserStories/VXExportOptionsView.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"

// The export sheet: the save panel with the options view below it. Kept apart from the helper's
// rules, which the options view itself applies.

std::shared_ptr<VXExportSheetInfo> VXExportHelper::sheetInfoWithOptionsView(VXExportOptionsView& view) {
    // Starts from the default info, so a field the view does not offer keeps its default.
    auto info = VXExportSheetInfo::defaultInfo();
    info->constrainingSize = view.constrainingSize();
    info->resizeType = view.resizeType();
    info->uti = view.type();
    info->depth = uint64_t(view.depth());
    info->properties = view.imageProperties();
    info->sharpenLevel = view.sharpenLevel();
    info->colorspace = colorSpaceForOptionsViewIndex(view.colorSpaceIndex());
    return info;
}

namespace {

void showSheet(const std::shared_ptr<VXExportSheetInfo>& info, VXExportHelper::SheetCompletion completion,
               bool folder) {
    // Without an info no panel appears and the completion is not called.
    if (!info) return;
    std::shared_ptr<ns::SavePanel> panel = folder ? ns::SavePanel::openPanelForFolder() : ns::SavePanel::savePanel();
    // The suggested name is the source file's without folder and extension: "/a/photo.tif" gives
    // "photo".
    std::string name = std::filesystem::path(info->filePath).stem().string();
    panel->nameFieldStringValue = name.empty() ? "Untitled" : name;
    if (!info->filePath.empty()) panel->sourcePaths = {info->filePath};
    if (folder) panel->prompt = VXSLocalization::localizedStringForKey("Save");
    // An empty type is passed as nullopt, which makes the view fall back to the type of the last
    // export.
    QPointer<VXExportOptionsView> view = VXExportOptionsView::exportOptionsViewWithMetadata(
        info->properties, info->uti.empty() ? std::nullopt : std::optional<std::string>(info->uti),
        int64_t(info->depth), int64_t(info->size.width), int64_t(info->size.height));
    if (view) view->addViewToSavePanel(panel);
    // The handler shares ownership of the panel, whose path it needs after the response. The view
    // is held by a QPointer, which turns null if the widget is destroyed first.
    panel->beginSheetModalForWindow(QApplication::activeWindow(), [panel, view, completion](int response) {
        std::shared_ptr<VXExportSheetInfo> chosen;
        if (response == ns::ModalResponseOK && view) {
            // What was typed in the mode shown is remembered for the next export.
            view->saveButtonPushed();
            chosen = VXExportHelper::sheetInfoWithOptionsView(*view);
        }
        // Deleted on OK and on cancel alike, after its values were read; deleteLater leaves the
        // actual destruction to the event loop.
        if (view) view->deleteLater();
        if (response != ns::ModalResponseOK || !completion) return;
        const std::string path = panel->path();
        // `chosen` is null if the view was already gone on OK, so a completion has to allow for
        // that.
        ns::MainQueue::async([completion, path, chosen] { completion(path, chosen); });
    });
}

}  // namespace

void VXExportHelper::showSingleExportSheetWithInfo(const std::shared_ptr<VXExportSheetInfo>& info,
                                                   SheetCompletion completion) {
    showSheet(info, std::move(completion), false);
}

void VXExportHelper::showMultiExportSheetWithInfo(const std::shared_ptr<VXExportSheetInfo>& info,
                                                  SheetCompletion completion) {
    showSheet(info, std::move(completion), true);
}
