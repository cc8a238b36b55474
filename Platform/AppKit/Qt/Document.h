#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace ns {

class Document;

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
    // Lets go of the controllers (their windows stay for the documents they show next) and leaves
    // the document controller's list. Safe to call twice.
    virtual void close();
    bool isClosed() const { return closed_; }

private:
    std::string displayName_;
    std::optional<URL> fileURL_;
    std::string fileType_;
    std::vector<std::shared_ptr<WindowController>> windowControllers_;
    bool closed_ = false;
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
