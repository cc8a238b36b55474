#pragma once

#include "Platform/VXServices/Qt/VXSuperMenu.h"

// An extended item in the application's item style from the start.
class VXAppStyleMenuItem : public VXExtendedSuperMenuItem {
public:
    VXAppStyleMenuItem(QString title, QString imageName, Action action);
};
