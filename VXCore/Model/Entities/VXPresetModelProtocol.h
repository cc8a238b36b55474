#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

// Anything with a dictionary form.
class VXSerializationProtocol {
public:
    virtual ~VXSerializationProtocol() = default;
    virtual ns::Dictionary serialize() = 0;
};

// A saved look as the application sees it.
class VXPresetModelProtocol : public VXSerializationProtocol {
public:
    static constexpr const char* protocolName = "VXPresetModelProtocol";
    // Identifier, name and amount are each class's own: a layer state has its own kinds of them.
    virtual const std::optional<std::string>& uuid() const = 0;
    virtual const std::optional<std::string>& groupIdentifier() const = 0;
    virtual std::string path() const = 0;
    virtual bool isFavorite() const = 0;
    virtual uint8_t priority() const = 0;
    virtual bool save(ns::Error* error) = 0;
};
