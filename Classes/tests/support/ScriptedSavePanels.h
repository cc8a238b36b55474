#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/Qt/SavePanel.h"

namespace apptest {

// Save panels answered as the test says: the path given when accepted, and every panel kept.
struct ScriptedSavePanels : ns::SavePanelPresenter {
    int answer = ns::ModalResponseOK;
    std::string path;
    std::vector<std::shared_ptr<ns::SavePanel>> shown;
    void present(const std::shared_ptr<ns::SavePanel>& panel, QWidget*, std::function<void(int)> done) override {
        shown.push_back(panel);
        if (answer == ns::ModalResponseOK) panel->setPath(path);
        done(answer);
    }
};

}  // namespace apptest
