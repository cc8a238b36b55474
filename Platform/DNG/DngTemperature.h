#pragma once

namespace dng {

// Colour temperature and tint of a chromaticity by Robertson's method over the 31 published
// isotemperature lines (0 to 600 mired) in CIE 1960 uv. The tint is -3000 times the signed uv
// distance from the locus along the isotemperature line: whites above the locus (larger v)
// are positive. Points beyond the table are placed on its end lines (600 mired, about 1667 K,
// and 0 mired, where the temperature is held at 1e6 K rather than divided by zero).
void temperatureTintFromXY(double x, double y, double& temperature, double& tint);
// The inverse: the point on the interpolated isotemperature line at tint / -3000 from the locus;
// temperatures below 1667 K take the 600-mired line.
void xyFromTemperatureTint(double temperature, double tint, double& x, double& y);
// XYZ with Y = 1 of a chromaticity, x and y first brought into [1e-6, 0.999999] with a sum of at
// most 0.999999.
void xyToXYZ(double x, double y, double& X, double& Y, double& Z);

}  // namespace dng
