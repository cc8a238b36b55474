/*
 * Ties documents to the controllers that show them and to the list of open documents, and carries
 * a save or print from request to result. A save runs from saveDocument, by way of a panel when
 * there is no file it can write over, to saveToURL and writeToURL, then back through didSave to
 * finishSaving, which answers the waiting handlers. A document holds its controllers strongly and
 * they point back weakly, so the two do not keep each other alive. The controller list also holds
 * documents strongly, so leaving it can end a document's life.
 */
#include "Platform/AppKit/Qt/Document.h"

#include <QCoreApplication>
#include <algorithm>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Path.h"

namespace ns {

WindowController::WindowController(QWidget* window) : window_(window) {}

WindowController::~WindowController() {
    // After the application object has gone no widget may be touched.
    if (window_ && QCoreApplication::instance()) {
        window_->close();
        // Closing may already have destroyed the widget; the QPointer is then null and the delete
        // does nothing.
        delete window_.data();
    }
}

// A window destroyed elsewhere reads as null here, so the next call makes a new one. An overridden
// loadWindow may leave it null, which is why callers test the result.
QWidget* WindowController::window() {
    if (!window_) loadWindow();
    return window_;
}

void WindowController::setWindow(QWidget* window) { window_ = window; }

void WindowController::loadWindow() { window_ = new QWidget; }

void WindowController::setDocument(const std::shared_ptr<Document>& document) {
    document_ = document;
    // A null document only cuts the link; the window stays and keeps its last title.
    if (document) synchronizeWindowTitleWithDocumentName();
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
    auto doc = document();
    if (!doc) return;
    // Going through window() means that giving a controller a document already creates its window.
    if (QWidget* w = window()) w->setWindowTitle(QString::fromStdString(doc->displayName()));
}

void WindowController::showWindow() {
    if (QWidget* w = window()) w->show();
}

void WindowController::close() {
    // Uses the field, not window(), so that closing never creates a window first.
    if (window_) window_->close();
}

Document::Document() = default;
Document::~Document() = default;

std::string Document::displayName() const {
    if (!displayName_.empty()) return displayName_;
    if (fileURL_ && !fileURL_->path().empty()) return path::lastPathComponent(fileURL_->path());
    return "Untitled";
}

void Document::addWindowController(const std::shared_ptr<WindowController>& controller) {
    if (!controller) return;
    if (std::find(windowControllers_.begin(), windowControllers_.end(), controller) == windowControllers_.end())
        windowControllers_.push_back(controller);
    // Done even when the controller was already listed, since a shared controller may be showing
    // another document. The document must be owned by a shared_ptr, or shared_from_this throws.
    controller->setDocument(shared_from_this());
}

void Document::removeWindowController(const std::shared_ptr<WindowController>& controller) {
    windowControllers_.erase(std::remove(windowControllers_.begin(), windowControllers_.end(), controller),
                             windowControllers_.end());
    // A shared controller may have moved on to another document; that link must survive this
    // removal.
    if (controller && controller->document().get() == this) controller->setDocument(nullptr);
}

void Document::showWindows() {
    for (const auto& c : windowControllers_) c->showWindow();
}

void Document::close() {
    if (closed_) return;
    // Set before the teardown, so a nested close returns at once.
    closed_ = true;
    // The controller list may hold the last strong reference: keep the document alive until the
    // end of the call.
    std::shared_ptr<Document> keep = weak_from_this().lock();
    // Iterates a copy because removeWindowController erases from the member list.
    const auto controllers = windowControllers_;
    for (const auto& c : controllers) removeWindowController(c);
    DocumentController::sharedDocumentController().removeDocument(this);
}

// ---- saving ----

void Document::saveDocument(const void* sender) {
    const auto types = writableTypes();
    // With the default writableTypes, which is empty, this test sends each save to the panel.
    if (!fileURL_ || fileURL_->path().empty() || std::find(types.begin(), types.end(), fileType_) == types.end()) {
        saveDocumentAs(sender);
        return;
    }
    // An override of saveToURL may complete later; if the document is gone by then, the result is
    // dropped.
    std::weak_ptr<Document> weak = weak_from_this();
    saveToURL(*fileURL_, fileType_, SaveOperation, [weak](std::optional<Error> error) {
        if (auto self = weak.lock()) self->didSave(error);
    });
}

void Document::saveDocumentWithCompletion(SaveResultHandler handler) {
    // Queued before the save starts, because saveToURL can complete before it returns and the
    // handler would miss its result.
    if (handler) saveResultHandlers_.push_back(std::move(handler));
    saveDocument(nullptr);
}

// The handlers hear the result after the alert has returned. A cancel, code 3072, skips the alert
// but still reports false to them.
void Document::didSave(const std::optional<Error>& error) {
    // Cocoa's "user cancelled": nothing to tell.
    if (error && !(error->domain == "NSCocoaErrorDomain" && error->code == 3072)) {
        Alert alert;
        alert.messageText = "The document \"" + displayName() + "\" could not be saved.";
        alert.informativeText = error->message;
        alert.buttons = {"OK"};
        alert.answerWithoutUser = AlertFirstButtonReturn;
        alert.runModal();
    }
    finishSaving(!error);
}

void Document::finishSaving(bool saved) {
    // The list is emptied before the calls, so a handler that starts another save queues for that
    // save's result and not for this one. Handlers queued by several requests all get the same
    // answer.
    auto handlers = std::move(saveResultHandlers_);
    saveResultHandlers_.clear();
    for (auto& h : handlers) h(saved);
}

void Document::saveDocumentAs(const void* /*sender*/) {
    const auto types = writableTypes();
    // Keeps the document's type if it can be written, or if no types are listed. With types
    // {"png", "jpeg"}, a "jpeg" document stays "jpeg" and a "tiff" one becomes "png".
    const std::string type =
        types.empty() || std::find(types.begin(), types.end(), fileType_) != types.end() ? fileType_ : types.front();
    auto panel = SavePanel::savePanel();
    const std::string extension = fileNameExtensionForType(type, SaveAsOperation);
    if (!extension.empty()) panel->allowedFileTypes = {extension};
    panel->nameFieldStringValue = displayName();
    if (fileURL_ && !fileURL_->path().empty()) panel->directory = path::deletingLastPathComponent(fileURL_->path());
    if (!prepareSavePanel(*panel)) {
        // A refused panel still has to answer the waiting handlers, or they would stay queued and
        // hear the result of a later save.
        finishSaving(false);
        return;
    }
    QWidget* window = windowControllers_.empty() ? nullptr : windowControllers_.front()->window();
    std::weak_ptr<Document> weak = weak_from_this();
    // A strong pointer in the panel's own callback could keep the panel alive through itself.
    std::weak_ptr<SavePanel> weakPanel = panel;
    panel->beginSheetModalForWindow(window, [weak, weakPanel, type](int response) {
        auto self = weak.lock();
        auto chosen = weakPanel.lock();
        if (!self) return;
        if (response != ModalResponseOK || !chosen || chosen->path().empty()) {
            self->finishSaving(false);
            return;
        }
        self->saveToURL(URL::fileURLWithPath(chosen->path()), type, SaveAsOperation,
                        [weak](std::optional<Error> error) {
                            if (auto again = weak.lock()) again->didSave(error);
                        });
    });
}

bool Document::prepareSavePanel(SavePanel& /*panel*/) { return true; }

void Document::saveToURL(const URL& url, const std::string& typeName, SaveOperationType operation,
                         SaveCompletion completion) {
    Error error;
    const bool written = writeToURL(url, typeName, &error);
    // The document moves to the new file and type only after a successful write, so a failure
    // leaves it tied to its old file. SaveToOperation writes a copy and changes neither.
    if (written && operation != SaveToOperation) {
        setFileURL(url);
        setFileType(typeName);
    }
    // Gives didSave a text to show when the writer failed without one.
    if (!written && error.message.empty()) error.message = "The document could not be saved.";
    if (completion) completion(written ? std::nullopt : std::optional<Error>(error));
}

bool Document::writeToURL(const URL& /*url*/, const std::string& typeName, Error* error) {
    if (error) *error = Error{"NSCocoaErrorDomain", 513, "Documents of type \"" + typeName + "\" cannot be written."};
    return false;
}

std::string Document::fileNameExtensionForType(const std::string& /*typeName*/, SaveOperationType /*operation*/) const {
    return {};
}

// ---- printing ----

const PrintInfo& Document::printInfo() {
    // Taken from the shared settings on first use, unless setPrintInfo has stored others before.
    if (!printInfo_) printInfo_ = PrintInfo::sharedPrintInfo();
    return *printInfo_;
}

void Document::printDocument(const void* /*sender*/) {
    Error error;
    auto operation = printOperationWithSettings({}, &error);
    // A null operation is the sign of failure; the error only supplies the text, with a general
    // one when it is empty.
    if (!operation) {
        Alert alert;
        alert.messageText = error.message.empty() ? "The document could not be printed." : error.message;
        alert.buttons = {"OK"};
        alert.runModal();
        return;
    }
    QWidget* window = windowControllers_.empty() ? nullptr : windowControllers_.front()->window();
    operation->runOperationModalForWindow(window);
}

std::shared_ptr<PrintOperation> Document::printOperationWithSettings(const Dictionary& /*settings*/, Error* error) {
    if (error) *error = Error{"NSCocoaErrorDomain", 0, "The document has nothing to print."};
    return nullptr;
}

DocumentController& DocumentController::sharedDocumentController() {
    // Looked up on each call, so the answer follows the current delegate; without a delegate the
    // cast gives null and the fallback serves.
    if (auto* own = dynamic_cast<DocumentController*>(Application::sharedApplication().delegate().get())) return *own;
    static DocumentController fallback;
    return fallback;
}

void DocumentController::addDocument(const std::shared_ptr<Document>& document) {
    if (document && std::find(documents_.begin(), documents_.end(), document) == documents_.end())
        documents_.push_back(document);
}

void DocumentController::removeDocument(const Document* document) {
    // Compares addresses only. Erasing may drop the last strong reference, which is why
    // Document::close holds one of its own.
    documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                    [&](const std::shared_ptr<Document>& d) { return d.get() == document; }),
                     documents_.end());
}

std::shared_ptr<Document> DocumentController::currentDocument() const {
    // Once the newest document is removed, the one added before it becomes current.
    return documents_.empty() ? nullptr : documents_.back();
}

}  // namespace ns
