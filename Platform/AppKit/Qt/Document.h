#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Qt/PrintOperation.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"

namespace ns {

class Document;

// What a save does with the document's own file: 0 save over it, 1 save as (the document moves
// to the new file), 2 save a copy.
enum SaveOperationType : int { SaveOperation = 0, SaveAsOperation = 1, SaveToOperation = 2 };

// Shows a document in a window. Several documents may share one controller; it tells the one it
// shows at the moment. Owns its window: dropping the controller closes and deletes it.
class WindowController {
public:
    explicit WindowController(QWidget* window = nullptr);
    virtual ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // Made on first use (see loadWindow).
    QWidget* window();
    bool isWindowLoaded() const { return !window_.isNull(); }
    void setWindow(QWidget* window);
    std::shared_ptr<Document> document() const { return document_.lock(); }
    virtual void setDocument(const std::shared_ptr<Document>& document);
    // The window's title becomes the document's display name.
    virtual void synchronizeWindowTitleWithDocumentName();
    void showWindow();
    void close();

protected:
    // Makes the window; the default is an empty widget.
    virtual void loadWindow();

private:
    QPointer<QWidget> window_;
    std::weak_ptr<Document> document_;
};

// A document: its name, its file, the controllers that show it. Main thread only.
class Document : public std::enable_shared_from_this<Document> {
public:
    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The name set, else the file's last path component, else "Untitled".
    virtual std::string displayName() const;
    virtual void setDisplayName(const std::string& name) { displayName_ = name; }
    // Whether the name is the document's own (set, or its file's) rather than "Untitled".
    bool hasOwnDisplayName() const { return !displayName_.empty() || (fileURL_ && !fileURL_->path().empty()); }
    const std::optional<URL>& fileURL() const { return fileURL_; }
    virtual void setFileURL(const std::optional<URL>& url) { fileURL_ = url; }
    const std::string& fileType() const { return fileType_; }
    void setFileType(const std::string& type) { fileType_ = type; }

    const std::vector<std::shared_ptr<WindowController>>& windowControllers() const { return windowControllers_; }
    virtual void makeWindowControllers() {}
    // The controller shows this document from now on.
    virtual void addWindowController(const std::shared_ptr<WindowController>& controller);
    virtual void removeWindowController(const std::shared_ptr<WindowController>& controller);
    void showWindows();

    virtual bool isDocumentEdited() const { return false; }

    // ---- saving ----
    // Saves over the file, or asks for one (saveDocumentAs) when there is none or the document's
    // type is not one it writes.
    virtual void saveDocument(const void* sender);
    // A save panel prepared by prepareSavePanel, over the first window; confirming saves there.
    virtual void saveDocumentAs(const void* sender);
    // Saves as saveDocument does and then tells whether the document was written: false when
    // the user cancelled or the write failed (the failure has been shown by then).
    using SaveResultHandler = std::function<void(bool saved)>;
    void saveDocumentWithCompletion(SaveResultHandler handler);
    // False stops the panel from showing.
    virtual bool prepareSavePanel(SavePanel& panel);
    using SaveCompletion = std::function<void(std::optional<Error>)>;
    // Writes (writeToURL); a save or save as that succeeds makes the URL and type the document's.
    virtual void saveToURL(const URL& url, const std::string& typeName, SaveOperationType operation,
                           SaveCompletion completion);
    // The end of a save the menu or saveDocumentWithCompletion started: a failure other than
    // the user's cancelling is shown in an alert; the waiting handlers hear the result.
    void didSave(const std::optional<Error>& error);
    // A save that ends before anything is written (a notice or a panel cancelled).
    void saveCancelled() { finishSaving(false); }
    // The default writes nothing and fails.
    virtual bool writeToURL(const URL& url, const std::string& typeName, Error* error);
    // The types a save writes, the preferred first; a document of another type (one it only
    // reads) is saved as the first of them, never over its file.
    virtual std::vector<std::string> writableTypes() const { return {}; }
    // The extension a file of the type gets; the default has none.
    virtual std::string fileNameExtensionForType(const std::string& typeName, SaveOperationType operation) const;

    // ---- printing ----
    // Runs printOperationWithSettings's job over the first window; its error is shown otherwise.
    virtual void printDocument(const void* sender);
    // The default has nothing to print.
    virtual std::shared_ptr<PrintOperation> printOperationWithSettings(const Dictionary& settings, Error* error);
    virtual bool shouldChangePrintInfo(const PrintInfo& /*info*/) { return true; }
    const PrintInfo& printInfo();
    void setPrintInfo(const PrintInfo& info) {
        if (shouldChangePrintInfo(info)) printInfo_ = info;
    }
    // Lets go of the controllers (their windows stay for the documents they show next) and leaves
    // the document controller's list. Safe to call twice.
    virtual void close();
    bool isClosed() const { return closed_; }

private:
    void finishSaving(bool saved);

    std::vector<SaveResultHandler> saveResultHandlers_;
    std::string displayName_;
    std::optional<URL> fileURL_;
    std::string fileType_;
    std::vector<std::shared_ptr<WindowController>> windowControllers_;
    bool closed_ = false;
    std::optional<PrintInfo> printInfo_;
};

// The list of open documents, in the order they were opened.
class DocumentController {
public:
    virtual ~DocumentController() = default;

    // The application's delegate when it is a document controller, else one of the process.
    static DocumentController& sharedDocumentController();

    const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
    virtual void addDocument(const std::shared_ptr<Document>& document);
    virtual void removeDocument(const Document* document);
    // The document last opened; nothing when none is open.
    std::shared_ptr<Document> currentDocument() const;

protected:
    std::vector<std::shared_ptr<Document>> documents_;
};

}  // namespace ns
