#include "Platform/VXServices/VXShareManager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"

extern char** environ;

namespace {

class ProgramRunner final : public VXShareManager::Runner {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        pid_t pid = 0;
        if (!spawn(program, arguments, nullptr, &pid)) return false;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
    std::optional<std::string> output(const std::string& program, const std::vector<std::string>& arguments) override {
        int fds[2];
        if (::pipe(fds) != 0) return std::nullopt;
        pid_t pid = 0;
        const bool started = spawn(program, arguments, fds, &pid);
        ::close(fds[1]);
        std::string text;
        if (started) {
            std::array<char, 4096> buffer{};
            ssize_t n = 0;
            while ((n = ::read(fds[0], buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) text.append(buffer.data(), std::size_t(n));
        }
        ::close(fds[0]);
        if (!started) return std::nullopt;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return text;
    }

private:
    static bool spawn(const std::string& program, const std::vector<std::string>& arguments, int* pipeFds, pid_t* pid) {
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeFds) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        const int rc = ::posix_spawnp(pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    }
};

struct DesktopEntry {
    std::string name, exec;
    std::vector<std::string> mimeTypes;
    bool hidden = false;
};

std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    std::ifstream f(path);
    if (!f) return std::nullopt;
    DesktopEntry entry;
    bool inMain = false;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Name") entry.name = value;
        else if (key == "Exec") entry.exec = value;
        else if (key == "NoDisplay" || key == "Hidden") entry.hidden = entry.hidden || value == "true";
        else if (key == "Type" && value != "Application") entry.hidden = true;
        else if (key == "MimeType") {
            std::size_t start = 0;
            while (start < value.size()) {
                const std::size_t end = std::min(value.find(';', start), value.size());
                if (end > start) entry.mimeTypes.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    if (entry.name.empty() || entry.exec.empty()) return std::nullopt;
    return entry;
}

}  // namespace

VXShareManager& VXShareManager::sharedManager() {
    static VXShareManager manager;
    return manager;
}

std::shared_ptr<VXShareManager::Runner> VXShareManager::setRunner(std::shared_ptr<Runner> r) {
    auto previous = runner();
    runner_ = std::move(r);
    return previous;
}

std::shared_ptr<VXShareManager::Runner> VXShareManager::runner() {
    if (!runner_) runner_ = std::make_shared<ProgramRunner>();
    return runner_;
}

void VXShareManager::addSharingWithIdentifier(const std::string& identifier, const std::string& title,
                                              const std::string& menuImageName, const std::string& shareViewImageName,
                                              std::function<void(const ns::Array&)> completionHandler,
                                              std::function<bool()> availability) {
    auto object = std::make_shared<VXSharingObject>();
    object->availability_ = std::move(availability);
    object->kind_ = VXSharingObject::Kind::Registered;
    object->title_ = title;
    object->serviceType_ = identifier;
    object->menuImageName_ = menuImageName;
    object->shareViewImageName_ = shareViewImageName;
    object->registeredHandler_ = std::move(completionHandler);
    const auto same = std::find_if(registered_.begin(), registered_.end(),
                                   [&](const auto& o) { return o->serviceType() == identifier; });
    if (same != registered_.end())
        *same = object;
    else
        registered_.push_back(object);
}

void VXShareManager::removeSharingWithIdentifier(const std::string& identifier) {
    registered_.erase(std::remove_if(registered_.begin(), registered_.end(),
                                     [&](const auto& o) { return o->serviceType() == identifier; }),
                      registered_.end());
}

std::vector<std::shared_ptr<VXSharingObject>> VXShareManager::shareSharingObjects() {
    auto mail = std::make_shared<VXSharingObject>();
    mail->kind_ = VXSharingObject::Kind::Email;
    mail->title_ = "Mail";
    mail->serviceType_ = VXSharingServiceNameComposeEmail;
    mail->menuImageName_ = mail->shareViewImageName_ = "share_mail";
    std::vector<std::shared_ptr<VXSharingObject>> objects{mail};
    objects.insert(objects.end(), registered_.begin(), registered_.end());
    return objects;
}

std::vector<std::string> VXShareManager::applicationsFolders() {
    std::vector<std::string> folders{
        ns::path::appendingPathComponent(ns::FileManager::applicationSupportDirectory(), "applications")};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (ns::path::isAbsolute(entry)) folders.push_back(ns::path::appendingPathComponent(entry, "applications"));
        start = end + 1;
    }
    return folders;
}

std::vector<std::shared_ptr<VXSharingObject>> VXShareManager::exportSharingObjectsWithSeparator(bool, int64_t) {
    std::vector<std::shared_ptr<VXSharingObject>> objects;
    std::set<std::string> seen;  // a user's entry hides the system's entry of the same file name
    auto& fm = ns::FileManager::defaultManager();
    for (const auto& folder : applicationsFolders()) {
        for (const auto& name : fm.contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{})) {
            if (ns::path::pathExtension(name) != "desktop" || !seen.insert(name).second) continue;
            const auto entry = readDesktopEntry(ns::path::appendingPathComponent(folder, name));
            if (!entry || entry->hidden ||
                std::find(entry->mimeTypes.begin(), entry->mimeTypes.end(), "image/tiff") == entry->mimeTypes.end())
                continue;
            auto object = std::make_shared<VXSharingObject>();
            object->kind_ = VXSharingObject::Kind::Application;
            object->title_ = entry->name;
            object->serviceType_ = VXSharingServiceNameOpenIn;
            object->exec_ = entry->exec;
            objects.push_back(object);
        }
    }
    std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a->title() < b->title(); });
    return objects;
}

std::vector<std::string> VXShareManager::commandForExec(const std::string& exec, const std::string& file) {
    // Words split at blanks outside double quotes; backslash escapes inside them.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) words.push_back(word);
    std::vector<std::string> command;
    bool placed = false;
    for (const auto& w : words) {
        if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
            if (!placed) command.push_back(file);
            placed = true;
        } else if (w.size() == 2 && w[0] == '%') {
            continue;  // %i, %c, %k and the deprecated codes carry nothing here
        } else {
            std::string plain;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') ++i;
                plain += w[i];
            }
            command.push_back(plain);
        }
    }
    if (!placed && !command.empty()) command.push_back(file);
    return command;
}

void VXShareManager::performWithSharingObject(const std::shared_ptr<VXSharingObject>& object) {
    if (!object || !object->isAvailable()) return;
    auto perform = [this, object](const ns::Array& items) {
        std::vector<std::string> files;
        for (const auto& item : items)
            if (item.asString() && !item.asString()->empty()) files.push_back(*item.asString());
        switch (object->kind()) {
            case VXSharingObject::Kind::Email: {
                std::vector<std::string> arguments;
                for (const auto& f : files) arguments.insert(arguments.end(), {"--attach", f});
                if (!files.empty()) runner()->launch("xdg-email", arguments);
                break;
            }
            case VXSharingObject::Kind::Application:
                for (const auto& f : files) {
                    auto command = commandForExec(object->exec(), f);
                    if (command.empty()) continue;
                    const std::string program = command.front();
                    command.erase(command.begin());
                    runner()->launch(program, command);
                }
                break;
            case VXSharingObject::Kind::Registered:
                if (object->registeredHandler_) object->registeredHandler_(items);
                break;
        }
        if (object->completion()) object->completion()(*object);
    };
    if (object->asyncPrepareHandler())
        object->asyncPrepareHandler()(perform);
    else
        perform({});
}

bool VXShareManager::isDefaultMailApp() {
    const auto handler = runner()->output("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    return handler && handler->find(".desktop") != std::string::npos;
}

void VXShareMenuItem::perform() {
    if (sharingObject_ && validate()) VXShareManager::sharedManager().performWithSharingObject(sharingObject_);
}

std::shared_ptr<VXShareMenuItem> VXShareManager::entryFor(const std::shared_ptr<VXSharingObject>& object,
                                                          const MadeItem& made) {
    VXSharePrepareHandler prepare = made.prepare;
    std::function<bool()> validation = made.validation;
    for (const auto& typed : made.typed)
        if (std::find(typed.serviceTypes.begin(), typed.serviceTypes.end(), object->serviceType()) !=
            typed.serviceTypes.end()) {
            prepare = typed.prepare;
            validation = typed.validation;
        }
    object->setAsyncPrepareHandler(prepare);
    if (made.completion) object->setCompletion(made.completion);
    auto entry = std::make_shared<VXShareMenuItem>(titleForSharingObject(*object), "performSharingObject:", "");
    entry->setSharingObject(object);
    entry->validationHandler = validation;
    return entry;
}

std::shared_ptr<VXShareMenuItem> VXShareManager::menuItemWithObjects(
    const std::string& title, const std::vector<std::shared_ptr<VXSharingObject>>& objects,
    const VXSharePrepareHandler& prepare, const std::function<bool()>& validation) {
    auto item = std::make_shared<VXShareMenuItem>(title, "", "");
    item->validationHandler = validation;
    auto menu = menuFactory_ ? menuFactory_(title) : std::make_shared<ns::Menu>(title);
    MadeItem made;
    made.item = item;
    made.prepare = prepare;
    made.validation = validation;
    for (const auto& object : objects) menu->addItem(entryFor(object, made));
    item->setSubmenu(menu);
    // Items whose menus have gone need no refreshing.
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const MadeItem& m) { return m.item.expired(); }),
                made_.end());
    made_.push_back(std::move(made));
    return item;
}

std::shared_ptr<VXShareMenuItem> VXShareManager::exportMenuItemWithAsyncPrepareBlock(const VXSharePrepareHandler& prepare,
                                                                                     std::function<bool()> validation,
                                                                                     int64_t type) {
    auto item = menuItemWithObjects("Open In...", exportSharingObjectsWithSeparator(false, type), prepare, validation);
    made_.back().type = type;
    return item;
}

std::shared_ptr<VXShareMenuItem> VXShareManager::shareMenuItemWithAsyncPrepareBlock(const VXSharePrepareHandler& prepare,
                                                                                    std::function<bool()> validation,
                                                                                    int64_t type) {
    auto item = menuItemWithObjects("Share...", shareSharingObjects(), prepare, validation);
    made_.back().share = true;
    made_.back().type = type;
    return item;
}

VXShareManager::MadeItem* VXShareManager::madeItemFor(const std::shared_ptr<ns::MenuItem>& item) {
    for (auto& made : made_)
        if (made.item.lock() == item) return &made;
    return nullptr;
}

void VXShareManager::refreshMenus() {
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const MadeItem& m) { return m.item.expired(); }),
                made_.end());
    const auto key = [](const VXSharingObject& o) { return o.serviceType() + '\n' + o.title() + '\n' + o.exec(); };
    for (const auto& made : made_) {
        const auto item = made.item.lock();
        const auto menu = item ? item->submenu() : nullptr;
        if (!menu) continue;
        const auto objects = made.share ? shareSharingObjects() : exportSharingObjectsWithSeparator(false, made.type);
        std::vector<std::pair<std::string, std::shared_ptr<ns::MenuItem>>> current;
        for (const auto& entry : menu->items())
            if (auto* share = dynamic_cast<VXShareMenuItem*>(entry.get()); share && share->sharingObject())
                current.emplace_back(key(*share->sharingObject()), entry);
        bool same = current.size() == objects.size();
        for (std::size_t i = 0; same && i < objects.size(); ++i) same = current[i].first == key(*objects[i]);
        if (same) continue;
        std::vector<std::shared_ptr<ns::MenuItem>> entries;
        for (const auto& object : objects) {
            const auto kept = std::find_if(current.begin(), current.end(), [&](const auto& c) { return c.first == key(*object); });
            entries.push_back(kept != current.end() ? kept->second : entryFor(object, made));
        }
        menu->removeAllItems();
        for (const auto& entry : entries) menu->addItem(entry);
    }
}

namespace {
template <class F>
void forEachSubmenuObject(const std::shared_ptr<ns::MenuItem>& item, F f) {
    if (!item || !item->submenu()) return;
    for (const auto& entry : item->submenu()->items())
        if (auto* share = dynamic_cast<VXShareMenuItem*>(entry.get()); share && share->sharingObject()) f(*share);
}
}  // namespace

void VXShareManager::configureShareMenuItem(const std::shared_ptr<ns::MenuItem>& item,
                                            const std::vector<std::string>& serviceTypes,
                                            const VXSharePrepareHandler& prepare, std::function<bool()> validation) {
    if (MadeItem* made = madeItemFor(item)) made->typed.push_back({serviceTypes, prepare, validation});
    forEachSubmenuObject(item, [&](VXShareMenuItem& entry) {
        const auto& type = entry.sharingObject()->serviceType();
        if (std::find(serviceTypes.begin(), serviceTypes.end(), type) == serviceTypes.end()) return;
        entry.sharingObject()->setAsyncPrepareHandler(prepare);
        entry.validationHandler = validation;
    });
}

void VXShareManager::configureShareMenuItem(const std::shared_ptr<ns::MenuItem>& item, const VXShareCompletion& completion) {
    if (MadeItem* made = madeItemFor(item)) made->completion = completion;
    forEachSubmenuObject(item, [&](VXShareMenuItem& entry) { entry.sharingObject()->setCompletion(completion); });
}
