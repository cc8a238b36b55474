#pragma once

#include "Classes/Application/UserStories/VXOpenImageController.h"

// This product's start screen: the maker's product link with its pictures and captions.
class VXCorOpenImageController : public VXOpenImageController {
public:
    VXCorOpenImageController();
    void configureController() override;
};
