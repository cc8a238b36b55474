#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

class VXIPLayer;
class VXImageProcessorProtocol;
class VXVexaProcessor;
class VXWorkspace;

// Keys of a workspace's information (what the workspace lists show).
extern const char* const VXWorkspaceInfoNameKey;
extern const char* const VXWorkspaceInfoIdKey;
extern const char* const VXWorkspaceInfoLayersKey;
// The identifier of the shipped workspace without filters, and the default until the user
// chooses another.
extern const char* const kVXEmptyWorkspaceIdentifier;  // "empty"

class VXWorkspaceServiceProtocol {
public:
    virtual ~VXWorkspaceServiceProtocol() = default;
};

// The front of workspaces: the shipped ones (the bundle's "BundleWorkspaces"), the user's (one
// property list per workspace in the container's "Workspaces") and the default choice. Stateless
// apart from the lists it keeps; used from the main thread.
class VXWorkspaceService : public VXWorkspaceServiceProtocol {
public:
    using Workspaces = std::vector<std::shared_ptr<VXWorkspace>>;
    using Dictionaries = std::vector<ns::Dictionary>;

    static std::string workspacesPath();
    static std::string defaultWorkspacePlistPath();
    // The user's file of a workspace name: every "/" becomes "_", so a name never leaves the folder.
    static std::string filePathForWorkspaceName(const std::string& name);

    static std::shared_ptr<VXWorkspace> createWithName(const std::string& name,
                                                      const std::vector<std::shared_ptr<VXIPLayer>>& layers);
    static void save(const std::shared_ptr<VXWorkspace>& workspace);
    static void deleteById(const std::string& identifier);

    static const std::vector<ns::Dictionary>& bundleWorkspaceInfos();
    static const std::vector<ns::Dictionary>& localWorkspaceInfos();
    static void reloadLocalWorkspaceInfos();

    static Workspaces loadFromBundleForProcessor(const std::shared_ptr<VXVexaProcessor>& processor);
    static Workspaces loadFromLocaleForProcessor(const std::shared_ptr<VXVexaProcessor>& processor);
    static std::shared_ptr<VXWorkspace> loadEmptyWorkspace();
    static std::shared_ptr<VXWorkspace> loadWorkspaceWithIdentifier(const std::string& identifier,
                                                                    const std::shared_ptr<VXVexaProcessor>& processor);
    // The same for a processor known by its interface (the editor's controls); a processor of
    // another kind gets the workspace without one. Named apart so that a caller holding the
    // engine's type incomplete never weighs the two.
    static std::shared_ptr<VXWorkspace> loadWorkspaceForAnyProcessor(
        const std::string& identifier, const std::shared_ptr<VXImageProcessorProtocol>& processor);
    static std::shared_ptr<VXWorkspace> loadBundleWorkspaceWithIdentifier(
        const std::string& identifier, const std::shared_ptr<VXVexaProcessor>& processor) {
        return loadWorkspaceWithIdentifier(identifier, processor);
    }

    // Carries an older default setting over once, then answers the stored choice ("empty" when
    // there is none).
    static std::string defaultWorkspaceId();
    // The stored choice alone: empty while the user has chosen none.
    static std::string chosenDefaultWorkspaceId();
    static void saveDefaultWorkspaceByIdentifier(const std::string& identifier);
    static std::shared_ptr<VXWorkspace> loadDefaultWorkspaceForProcessor(
        const std::shared_ptr<VXVexaProcessor>& processor);
    static std::shared_ptr<VXWorkspace> loadDefaultWorkspaceForAnyProcessor(
        const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // With no default chosen, a layer that has a workspace keeps it.
    static void resetActiveLayerToDefaultWorkspaceInProcessor(const std::shared_ptr<VXVexaProcessor>& processor);
    // The same for a processor known by its interface (the application's documents); another kind
    // of processor is left alone.
    static void resetActiveLayerToDefaultWorkspaceInProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);

    // Opens the user folder in the file manager, through the handler the application sets.
    static void showFolder();
    static void setShowFolderHandler(std::function<void(const std::string& folder)> handler);

    // A shipped workspace wins over a user's with the same identifier.
    static std::optional<ns::Dictionary> dictionaryForWorkspaceWithId(const std::string& identifier);
    static std::shared_ptr<VXWorkspace> map(const std::optional<ns::Dictionary>& dictionary,
                                            const std::shared_ptr<VXVexaProcessor>& processor);
    static std::shared_ptr<VXWorkspace> findWorkspace(const std::string& identifier, const Workspaces& workspaces);
    // Read once per bundle folder, by "Order" ascending.
    static const Dictionaries& loadedBundleWorkspaceDictionaries();
    // Read afresh; repeated identifiers and names that do not match their file are repaired.
    static Dictionaries loadLocalWorkspaceDictionaries();
    static std::vector<ns::Dictionary> workspaceInfosForWorkspaceDictionaries(const Dictionaries& dictionaries);
    static ns::UserDefaults& sharedDefaults();
};
