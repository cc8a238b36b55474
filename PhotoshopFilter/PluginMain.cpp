// The module's one visible symbol, named in its PiPL resource.
#include "PhotoshopFilter/VXFilterPlugin.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                   int16_t* result) {
    vxfilter::pluginMain(selector, record, data, result);
}
