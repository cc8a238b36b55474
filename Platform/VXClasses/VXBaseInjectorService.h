#pragma once

// Base of the injectors that map interfaces to classes.
class VXBaseInjectorService {
public:
    virtual ~VXBaseInjectorService() = default;
};
