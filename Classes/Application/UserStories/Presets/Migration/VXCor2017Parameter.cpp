/*
 * Turns decoded VXParameter objects into the values the migration reads, either a number with its
 * range or a tone curve. Callers use the factories because the constructors are not public, and
 * they tell a curve from a number by whether floatArrayOptionalData returns a list.
 */
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Parameter.h"

#include "Classes/Application/UserStories/Presets/Migration/VXParameter.h"

VXCor2017Parameter::VXCor2017Parameter(const VXParameter& parameter)
    : identifier_(parameter.identifier()),
      value_(parameter.value()),
      minValue_(parameter.minValue()),
      maxValue_(parameter.maxValue()) {}

std::shared_ptr<VXCor2017Parameter> VXCor2017Parameter::initWithOldFashionedParam(const VXParameter& parameter) {
    // make_shared could not reach the protected constructor, so the new object goes straight into
    // a shared_ptr.
    return std::shared_ptr<VXCor2017Parameter>(new VXCor2017Parameter(parameter));
}

VXCor2017ToneCurveParameter::VXCor2017ToneCurveParameter(const VXParameter& parameter, std::vector<ns::Point> points,
                                                         double power)
    : VXCor2017Parameter(parameter), points_(std::move(points)), power_(power) {}

std::shared_ptr<VXCor2017ToneCurveParameter> VXCor2017ToneCurveParameter::initWithOldFashionedParam(
    const VXParameter& parameter, std::vector<ns::Point> points, double power) {
    return std::shared_ptr<VXCor2017ToneCurveParameter>(new VXCor2017ToneCurveParameter(parameter, std::move(points), power));
}

bool VXCor2017ToneCurveParameter::isDefaultValues(const std::vector<ns::Point>& points) {
    // The comparison is exact: (0, 0), (0.5, 0.5), (1, 1) is also straight but does not count as
    // default.
    return points.size() == 2 && points[0].x == 0 && points[0].y == 0 && points[1].x == 1 && points[1].y == 1;
}

std::optional<std::vector<double>> VXCor2017ToneCurveParameter::floatArrayOptionalData() const {
    // The power comes first, so n points give 1 + 2n numbers: power 2 with (0, 0) and (1, 0.5)
    // gives 2, 0, 0, 1, 0.5.
    std::vector<double> list{power_};
    for (const ns::Point& p : points_) {
        list.push_back(p.x);
        list.push_back(p.y);
    }
    return list;
}
