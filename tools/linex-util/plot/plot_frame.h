// The plot's frame: where the data area lies on the page and the values at its edges.
#pragma once

namespace linex::util {

// In SVG user units (px) and the values at the frame's edges.
struct PlotFrame {
  double left = 0.0, right = 1.0, top = 0.0, bottom = 1.0;
  double wavelength_lo = 0.0, wavelength_hi = 1.0;  // nm at left and right
  double loggf_lo = 0.0, loggf_hi = 1.0;            // at bottom and top

  double x(double nm) const { return left + (nm - wavelength_lo) / (wavelength_hi - wavelength_lo) * (right - left); }
  double y(double loggf) const { return bottom - (loggf - loggf_lo) / (loggf_hi - loggf_lo) * (bottom - top); }
};

}  // namespace linex::util
