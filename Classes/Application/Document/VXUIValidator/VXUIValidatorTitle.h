#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class VXUIValidatorMainModelProtocol;

// Titles of the elements whose title follows the document; nothing keeps the element's own.
class VXUIValidatorTitle {
public:
    static std::optional<std::string> titleMark(int64_t mark, uint64_t mode,
                                                const std::shared_ptr<VXUIValidatorMainModelProtocol>& mainModel,
                                                const ns::Value& object);
};
