#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"

class VXParameter;

// One numeric parameter of a previous-version preset.
class VXCor2017Parameter {
public:
    virtual ~VXCor2017Parameter() = default;
    static std::shared_ptr<VXCor2017Parameter> initWithOldFashionedParam(const VXParameter& parameter);

    const std::string& identifier() const { return identifier_; }
    double value() const { return value_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    // A curve's list of numbers (its power, then x and y of each point); nothing for a number.
    virtual std::optional<std::vector<double>> floatArrayOptionalData() const { return std::nullopt; }

protected:
    explicit VXCor2017Parameter(const VXParameter& parameter);

private:
    std::string identifier_;
    double value_ = 0, minValue_ = 0, maxValue_ = 0;
};

// One channel's curve of the previous version's tone-curve cell, when it differs from the
// straight line.
class VXCor2017ToneCurveParameter final : public VXCor2017Parameter {
public:
    static std::shared_ptr<VXCor2017ToneCurveParameter> initWithOldFashionedParam(const VXParameter& parameter,
                                                                                 std::vector<ns::Point> points,
                                                                                 double power);
    // Exactly the two points (0, 0) and (1, 1).
    static bool isDefaultValues(const std::vector<ns::Point>& points);

    const std::vector<ns::Point>& points() const { return points_; }
    double power() const { return power_; }
    std::optional<std::vector<double>> floatArrayOptionalData() const override;

private:
    VXCor2017ToneCurveParameter(const VXParameter& parameter, std::vector<ns::Point> points, double power);

    std::vector<ns::Point> points_;
    double power_ = 0;
};
