#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Common/VXOpenImageControllerProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSOpenDragView.h"

class VXAppStateService;

// The start screen a document window shows in VXModeLoad: Open, the drop area, the sample
// brackets, batch processing, the links and the version lines. What it receives goes to the
// shared document controller. Main thread only.
class VXOpenImageController : public VXViewController,
                              public VXOpenImageControllerProtocol,
                              public VXSOpenDragViewDelegate,
                              public VXStartViewOutlets {
public:
    explicit VXOpenImageController(const std::string& nibName = {});
    ~VXOpenImageController() override;

    void configureController() override;

    void loadDocument(const void* sender);
    void loadSampleImages(const void* sender);
    void showBatchProcessing(const void* sender);

    int openDragViewValidateURLs(VXSOpenDragView* view, const std::vector<ns::URL>& urls) override;
    void openDragViewDidReceiveURLs(VXSOpenDragView* view, const std::vector<ns::URL>& urls) override;
    // Whether a drop of these files is taken: the last one's extension, lower-cased, is among the
    // declared document types' (the previous version's preset packs aside).
    static bool acceptsDroppedURLs(const std::vector<ns::URL>& urls);

    VXStartView* startView() { return qobject_cast<VXStartView*>(view()); }

    // The previous version's preset packs, which a drop never takes.
    static constexpr const char* kPreviousPresetPackExtension = "vxcorpack";

protected:
    void loadView() override;
    void viewDidLoad() override;
    // The document's answers on the commands; nothing without a document.
    virtual std::shared_ptr<VXUIValidatorProtocol> validator();
    std::shared_ptr<VXAppStateService> appState();
    // The document shown: the one given, else the document controller's current one.
    std::shared_ptr<VXMainModelProtocol> shownModel() const;

};
