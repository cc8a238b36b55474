/*
 * Hosts the editor inside a photo-editing extension: it takes a photo from the host, shows it in
 * the editor's own interface and hands back a rendered TIFF with adjustment data. Presentation
 * starts once both the input and the view's appearance have come, in either order. presentNow then
 * checks the photo, makes the document and builds the interface, and the app state's post-escape
 * notification leads to the load. Finishing prepares the output on a background queue, exports on
 * the main queue and then clears the document away. Most queued steps hold the controller weakly,
 * so they do nothing once it is gone.
 */
#include "KalvikExtension/PhotoEditingViewController.h"

#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/ImageWriter.h>

#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXContentValidationService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "KalvikExtension/VXExtensionContainerView.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXStatistics.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// Runs during static initialisation, so the host can create the controller by its class name. The
// factory goes through make, which means the engine is started before the first controller exists.
const bool registered = ph::registerPrincipalClass("PhotoEditingViewController", [] {
    return std::static_pointer_cast<ph::EditingViewController>(PhotoEditingViewController::make());
});

std::string bundleIdentifier() {
    const ns::Dictionary info = ns::Bundle::mainBundle().infoDictionary();
    // A bundle without an identifier gives an empty string rather than an error.
    const ns::Value* id = ns::find(info, "CFBundleIdentifier");
    return id ? id->stringValue() : std::string();
}

// The picture for the host: 16 bits per component, uncompressed, the photo's EXIF and XMP
// carried over. The export has already turned the picture upright by the document's
// orientation, and the writer sets the carried orientation tag to 1, so the pixels and the tag
// agree. Built beside the destination and renamed over it, so the host never reads half a file.
bool writeRenderedContent(const imageio::Image& image, const std::string& path, const std::string& metadataSource) {
    imageio::Dictionary properties;
    properties.set(imageio::key::Depth, 16.0);
    imageio::Dictionary tiff;
    tiff.set(imageio::key::TIFFCompression, 1.0);
    properties.set(imageio::key::TIFFDictionary, std::move(tiff));
    return imageio::writeImageFile(path, "public.tiff", image, properties, metadataSource);
}

imageio::ImageRef inSRGB(const imageio::ImageRef& image) {
    const auto sRGB = VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceSRGB);
    // A null image, an unavailable sRGB space or a picture already carrying the sRGB profile comes
    // back as it was, so the caller still has to test for null. Anything else is redrawn at the
    // same pixel size with 16 bits per component.
    if (!image || !sRGB || image->iccProfile == sRGB->iccProfile) return image;
    return VXImageUtils::cgImageFromCGImage(image, ns::Size(double(image->width), double(image->height)),
                                            VXImageColorSpaceSRGB, 16);
}

}  // namespace

void PhotoEditingViewController::initialize() {
    static std::once_flag once;
    // The engine is set up once per process, however many controllers the host asks for; later
    // calls return at once, and a call made during the set-up waits for it to end.
    std::call_once(once, [] {
        (void)registered;
        auto& engine = VXEngineStartup::shared();
        engine.loadProcessorConfiguration(VXBundleAdditions::appBundle().pathForResource("VXVexaConfig", "json"));
        engine.initLibrary(VXBundleAdditions::vexaResourcesPath());
    });
}

std::shared_ptr<PhotoEditingViewController> PhotoEditingViewController::make() {
    initialize();
    // The controller has to be owned by a shared_ptr: the queued steps use weak_from_this, which
    // would be empty otherwise and turn them into no-ops, and finishing uses shared_from_this,
    // which would throw.
    return std::shared_ptr<PhotoEditingViewController>(new PhotoEditingViewController);
}

PhotoEditingViewController::~PhotoEditingViewController() {
    postEscapeObservation_.remove();
    // A RAW title change may still be waiting on the run loop; zero means that none is.
    if (denoisePerform_) ns::RunLoop::main().cancelPerform(denoisePerform_);
}

void PhotoEditingViewController::loadView() {
    // The containers are children of the view and are deleted with it, so the members are plain
    // pointers that do not own them.
    auto* view = new VXExtensionContainerView;
    view->setObjectName("VXExtensionContainerView");
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    topContainer_ = new VXContainer(view);
    topContainer_->setObjectName("topContainer");
    topContainer_->setFixedHeight(VXWindowController::kTopbarHeight);
    centerContainer_ = new VXContainer(view);
    centerContainer_->setObjectName("centerContainer");
    layout->addWidget(topContainer_);
    // The stretch factor gives the centre all the height left under the fixed top bar.
    layout->addWidget(centerContainer_, 1);
    setView(view);
}

void PhotoEditingViewController::viewDidLoad() {
    KLCommon::setupLogger();
    VXStatistics::start();
    // The application's container: the extension's identifier is the application's with
    // ".photoextension" after it, which the container's name leaves out.
    VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleIdentifier()));
}

VXExtensionContainerView* PhotoEditingViewController::containerView() {
    // The unchecked cast holds because loadView installs a VXExtensionContainerView; a change of
    // the view's type there has to be made here too.
    return static_cast<VXExtensionContainerView*>(view());
}

std::shared_ptr<ph::ContentEditingInput> PhotoEditingViewController::input() const {
    // The lock is needed because finishing reads the input on a background queue while the main
    // thread may be storing another. The returned shared_ptr is a copy, so the caller's input
    // stays alive even if the member is replaced.
    std::lock_guard lock(inputLock_);
    return input_;
}

std::shared_ptr<VXDocument> PhotoEditingViewController::document() const {
    return VXEditorContext::of(mainModel_).document();
}

// Tests isViewLoaded first, so that asking for the window does not itself bring the view into
// being.
QWidget* PhotoEditingViewController::viewWindow() { return isViewLoaded() ? view()->window() : nullptr; }

QWidget* PhotoEditingViewController::currentWindowOfMainController() const {
    // Goes through the main controller's model rather than mainModel_, and gives null when any
    // link of the chain is missing. loadNow stores the window in the app state when the photo has
    // loaded.
    auto model = mainController_ ? VXEditorContext::of(mainController_->mainModel()).document() : nullptr;
    auto state = model ? model->appState() : nullptr;
    return state ? state->currentWindow() : nullptr;
}

// ---- the editing contract ----

void PhotoEditingViewController::startContentEditingWithInput(std::shared_ptr<ph::ContentEditingInput> input,
                                                              imageio::ImageRef) {
    {
        std::lock_guard lock(inputLock_);
        input_ = std::move(input);
    }
    // When the input comes before the view, nothing is presented here and viewWillAppear does it;
    // when the view came first, viewWillAppear found no input and this call does it.
    if (viewWillAppearDidHappen_) presentContent();
}

void PhotoEditingViewController::viewWillAppear() {
    viewWillAppearDidHappen_ = true;
    if (input()) presentContent();
}

void PhotoEditingViewController::presentContent() {
    // The queued block must not keep the controller alive: if the host drops it before the main
    // queue gets there, nothing is presented.
    std::weak_ptr<PhotoEditingViewController> weak = weak_from_this();
    ns::MainQueue::async([weak] {
        if (auto self = weak.lock()) self->presentNow();
    });
}

void PhotoEditingViewController::presentNow() {
    const auto input = this->input();
    if (!input) return;
    // A damaged photo (one cut short decodes, its missing part grey) is refused as on every
    // other road, with the same alert, before a document is made for it.
    const bool readable = VXCorValidateURLs::validateCanOpenURLs({input->fullSizeImageURL()});
    // The size is looked at only for a photo that passed the first check, and the alert below is
    // for a refused size alone.
    if (!readable || !validateSizeForURL(input->fullSizeImageURL())) {
        if (readable) {
            ns::Alert alert;
            alert.messageText = KLCommon::messageTextForAlertType(0);
            alert.informativeText = KLCommon::informativeTextForAlertType(0);
            alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
            alert.runModal();
        }
        // The host gets no output: the extension's process ends.
        auto& app = ns::Application::sharedApplication();
        app.setExitStatus(1);
        // Read before terminate, which may change it. With no event loop running, terminate cannot
        // be relied on to end the process, so exit does it with the same status.
        const bool running = app.isRunning();
        app.terminate(nullptr);
        if (!running) std::exit(1);
        return;
    }
    auto model = std::dynamic_pointer_cast<VXMainModelProtocol>(VXInjectorService::makeInstanceByProtocol("VXMainModelProtocol"));
    auto document = VXEditorContext::of(model).document();
    if (!document) {
        VXSLOG("the injector made no document; nothing is presented");
        return;
    }
    // Stored only once the injector has given a document, so a failed attempt leaves the member as
    // it was.
    mainModel_ = model;
    // So that what looks for the open document (menus, sharing) finds this one.
    ns::DocumentController::sharedDocumentController().addDocument(document);
    std::weak_ptr<PhotoEditingViewController> weak = weak_from_this();
    // Registered before the URL is set and the interface is built, so a post-escape posted during
    // either is not missed. The app state's identity narrows it to this document's own
    // transitions.
    postEscapeObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitPostEscapeNotification, vxIdentity(document->appState().get()), [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->appTransitPostEscape();
        });
    document->setURL(input->fullSizeImageURL());
    configContainerWithModel(model);
}

void PhotoEditingViewController::configContainerWithModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // Called for its effect: loadView has to have made the two containers before they are filled,
    // or the null tests below would skip both.
    view();
    topbarController_ = std::dynamic_pointer_cast<VXContainerProtocol>(VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol", model));
    if (topbarController_ && topContainer_) topContainer_->addContentWithFitToSize(topbarController_->contentView());
    mainController_ = std::dynamic_pointer_cast<VXContainerProtocol>(VXInjectorService::makeInstanceByProtocol("VXMainProtocol", model));
    if (mainController_ && centerContainer_) centerContainer_->addContentWithFitToSize(mainController_->contentView());
    // Comes after the content has been placed in its container; the focus is given last, when the
    // whole interface stands.
    if (mainController_) mainController_->reload();
    containerView()->setMainModel(model);
    if (mainController_ && mainController_->contentView()) mainController_->contentView()->setFocus();
}

void PhotoEditingViewController::appTransitPostEscape() {
    auto document = this->document();
    auto state = document ? document->appState() : nullptr;
    // A transition to onboarding does not load the photo. The observation stays in place, so the
    // next post-escape to another mode does.
    if (!state || state->isToMode({VXModeOnboarding})) return;
    loadContent();
}

void PhotoEditingViewController::loadContent() {
    std::weak_ptr<PhotoEditingViewController> weak = weak_from_this();
    // Taken now, while the post-escape step runs: the transition waits for the load.
    postEscapeObservation_.remove();
    auto document = this->document();
    auto state = document ? document->appState() : nullptr;
    if (!state) return;
    // Holds the transition open until the load's completion in loadNow releases it. It has to be
    // taken before this function returns; inside the queued block it would come too late.
    state->transitRetain(vxTransitLabel());
    ns::MainQueue::async([weak] {
        if (auto self = weak.lock()) self->loadNow();
    });
}

void PhotoEditingViewController::loadNow() {
    auto document = this->document();
    const auto input = this->input();
    if (!document || !input) return;
    VXProgress::beginProgressForWindow(viewWindow(), VXSLocalization::localizedStringForKey("Processing..."));
    VXSLOG("loading %s under \"Processing...\" shown over the host's window", input->fullSizeImageURL().path().c_str());
    std::weak_ptr<PhotoEditingViewController> weak = weak_from_this();
    // A RAW photo can take longer, so its progress title changes if the load is still going after
    // kRawTitleDelay. A load that ends sooner cancels the change.
    if (KLCommon::isRawImage(input->fullSizeImageURL().path()))
        denoisePerform_ = ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) {
                    // The request is spent once it fires; zeroing the handle keeps the load's
                    // completion and the destructor from cancelling it again.
                    self->denoisePerform_ = 0;
                    self->showDenoiseProgress();
                }
            },
            kRawTitleDelay, {ns::RunLoopCommonModes}, this);
    document->load([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cancelled before the progress is ended, or the late title change would reach a window
        // whose progress is already over.
        if (self->denoisePerform_) ns::RunLoop::main().cancelPerform(self->denoisePerform_);
        self->denoisePerform_ = 0;
        QWidget* window = self->viewWindow();
        VXProgress::endProgressForWindow(window);
        auto model =
            self->mainController_ ? VXEditorContext::of(self->mainController_->mainModel()).document() : nullptr;
        if (auto state = model ? model->appState() : nullptr) {
            // The window is stored before the transition is released, so whatever continues from
            // the release already finds it in the app state.
            state->setCurrentWindow(window);
            state->transitRelease(vxTransitLabel());
        }
        if (self->mainController_ && self->mainController_->contentView()) self->mainController_->contentView()->setFocus();
        VXSLOG("the photo has loaded");
    });
}

void PhotoEditingViewController::showDenoiseProgress() {
    // Only renames the progress that loadNow began on the same window; it begins none of its own.
    VXProgress::setTitle(VXSLocalization::localizedStringForKey("RAW Processing..."), viewWindow());
}

void PhotoEditingViewController::clearContent() {
    // Undoes the addDocument of presentNow. The model is needed for this, so mainModel_ is reset
    // last.
    if (mainModel_)
        if (auto document = std::dynamic_pointer_cast<ns::Document>(mainModel_))
            ns::DocumentController::sharedDocumentController().removeDocument(document.get());
    // From here on currentWindowOfMainController no longer reaches this document's window, so any
    // progress on it must be ended before this runs.
    if (mainController_) mainController_->setMainModel(nullptr);
    postEscapeObservation_.remove();
    mainModel_.reset();
}

// ---- size ----

ns::Size PhotoEditingViewController::sizeForImageURL(const ns::URL& url) {
    auto source = imageio::ImageSource::createWithPath(url.path());
    // A source that is missing or not complete gives 0 by 0, which validateSizeForURL takes as an
    // unknown size. The numbers come from the properties of the first image, not from a decoded
    // picture.
    if (!source || source->status() != imageio::ImageSource::Status::Complete) return {};
    const auto properties = source->copyProperties(0);
    if (!properties) return {};
    return ns::Size(properties->number(imageio::key::PixelWidth), properties->number(imageio::key::PixelHeight));
}

bool PhotoEditingViewController::validateSizeForURL(const ns::URL& url) {
    const ns::Size size = sizeForImageURL(url);
    // Only a size of exactly 0 by 0 passes unasked, since it means the size could not be read; 0
    // by 3000 still goes to the service.
    return (size.width == 0 && size.height == 0) || VXContentValidationService::isValidImageSize(size);
}

// ---- finishing ----

ph::AdjustmentData PhotoEditingViewController::adjustmentData() {
    const char* text = kAdjustmentDataText;
    // The data are a fixed text without its closing zero byte, the same for every photo: they mark
    // the edit as this extension's but do not record the changes made.
    return {bundleIdentifier(), kAdjustmentFormatVersion, std::vector<uint8_t>(text, text + std::strlen(text))};
}

void PhotoEditingViewController::finishContentEditingWithCompletionHandler(Completion completion) {
    // A strong reference, unlike in the other queued steps: the controller has to last until the
    // main-queue block below has started the export.
    auto self = shared_from_this();
    ns::DispatchQueue::global().async([self, completion = std::move(completion)] {
        const auto input = self->input();
        auto output = input ? std::make_shared<ph::ContentEditingOutput>(*input) : nullptr;
        auto adjustment = std::make_shared<ph::AdjustmentData>(adjustmentData());
        ns::MainQueue::async([self, completion, output, adjustment, input] {
            // Used by the completion instead of self, so a long export does not keep the
            // controller alive; the host is still answered if it has gone.
            std::weak_ptr<PhotoEditingViewController> weak = self;
            auto document = self->document();
            // The clean-up is queued before the host hears of the result.
            auto finished = [weak, completion](std::shared_ptr<ph::ContentEditingOutput> result) {
                // The progress ends before clearContent because its window is found through the
                // main controller's model, which clearContent takes away.
                ns::MainQueue::async([weak] {
                    if (auto self = weak.lock()) {
                        VXProgress::endProgressForWindow(self->currentWindowOfMainController());
                        self->clearContent();
                    }
                });
                if (completion) completion(std::move(result));
            };
            // Without an input there is no output either, so this also covers a finish asked for
            // before any photo came. The host gets a null result through the same closure as on
            // success, which keeps the clean-up common to both.
            if (!document || !output || !document->imageProcessor()) {
                VXSLOG("there is no edited photo to render; the edit fails");
                finished(nullptr);
                return;
            }
            VXProgress::beginProgressForWindow(self->currentWindowOfMainController(),
                                               VXSLocalization::localizedStringForKey("Processing..."));
            // Both paths are copied as strings for the export's closure, which may run after this
            // block has returned; the captured output keeps the host's object alive as well.
            const std::string rendered = output->renderedContentURL().path();
            const std::string source = input->fullSizeImageURL().path();
            document->generateImageForExport(
                [finished, output, adjustment, rendered, source](imageio::ImageRef image) {
                    // A picture that did not come, or a file that was not written, is a failed
                    // edit: the host must not keep adjustment data without their picture.
                    if (!image) {
                        VXSLOG("the export gave no picture; the edit fails");
                        finished(nullptr);
                        return;
                    }
                    // The export's copy may hand back the working space under its own name: the
                    // host is promised sRGB.
                    image = inSRGB(image);
                    // Null is tested again because the conversion to sRGB can itself fail. The
                    // metadata are read from the host's original photo, not from the export.
                    if (!image || !writeRenderedContent(*image, rendered, source)) {
                        VXSLOG("the rendered picture could not be written to %s; the edit fails", rendered.c_str());
                        finished(nullptr);
                        return;
                    }
                    // Attached only after the file has been written, so an output that carries
                    // adjustment data also has its picture.
                    output->setAdjustmentData(*adjustment);
                    finished(output);
                },
                document->imageProcessor()->imageSize(), 1, 16);
        });
    });
}
