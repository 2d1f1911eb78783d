// Draws the tray glyph, a ring around a "K", as the 44 x 44 PNG and as the symbolic SVG, and the
// application icon (the same glyph, light on a dark rounded square, 256 x 256), from one set of
// shapes so they never drift apart. The outputs are committed; run this only to change the
// artwork:  korvi_make_tray_icon <dir>  (writes tray-icon.png, korvi-tray-symbolic.svg, app-icon.png)
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 44;
constexpr double kCentre = 22.0;
constexpr double kRingOuter = 20.5;
constexpr double kRingInner = 17.5;

struct point {
  double x, y;
};
using polygon = std::vector<point>;

// The letter as three quadrilaterals (stem, upper arm, lower arm) that overlap where they join;
// they share one winding direction so the overlaps fill instead of cancelling.
const std::vector<polygon> kLetter = {
    {{14.0, 12.0}, {17.5, 12.0}, {17.5, 32.0}, {14.0, 32.0}},
    {{24.8, 12.0}, {29.6, 12.0}, {15.0, 26.6}, {15.0, 21.8}},
    {{16.0, 22.6}, {18.4, 20.2}, {30.2, 32.0}, {25.4, 32.0}},
};

double signed_area(const polygon& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const point& u = p[i];
    const point& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

std::vector<polygon> clockwise_letter() {
  std::vector<polygon> out = kLetter;
  for (polygon& p : out)
    if (signed_area(p) < 0) p = polygon(p.rbegin(), p.rend());
  return out;
}

// The ring and the letter in the current source colour, in the 44-unit glyph space.
void draw_glyph(cairo_t* cr) {
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_new_sub_path(cr);
  cairo_arc(cr, kCentre, kCentre, kRingOuter, 0, 2 * 3.141592653589793);
  cairo_new_sub_path(cr);
  cairo_arc(cr, kCentre, kCentre, kRingInner, 0, 2 * 3.141592653589793);
  cairo_fill(cr);

  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const polygon& p : clockwise_letter()) {
    cairo_move_to(cr, p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
}

bool write_png(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw_glyph(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// The application icon: the glyph in the page's light text colour on its dark background, so the
// taskbar shows what the window opens into.
bool write_app_png(const std::string& path) {
  constexpr int size = 256;
  constexpr double margin = 16, radius = 48, pad = 44;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  const double a = margin, b = size - margin;
  cairo_new_sub_path(cr);
  cairo_arc(cr, b - radius, a + radius, radius, -3.141592653589793 / 2, 0);
  cairo_arc(cr, b - radius, b - radius, radius, 0, 3.141592653589793 / 2);
  cairo_arc(cr, a + radius, b - radius, radius, 3.141592653589793 / 2, 3.141592653589793);
  cairo_arc(cr, a + radius, a + radius, radius, 3.141592653589793, 3 * 3.141592653589793 / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x0b / 255.0, 0x12 / 255.0, 0x20 / 255.0);
  cairo_fill(cr);
  cairo_translate(cr, pad, pad);
  cairo_scale(cr, (size - 2 * pad) / double(kSize), (size - 2 * pad) / double(kSize));
  cairo_set_source_rgb(cr, 0xec / 255.0, 0xee / 255.0, 0xf1 / 255.0);
  draw_glyph(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

std::string circle_path(double r) {
  std::ostringstream d;
  d << "M" << kCentre + r << "," << kCentre << "A" << r << "," << r << " 0 1 0 " << kCentre - r << "," << kCentre << "A"
    << r << "," << r << " 0 1 0 " << kCentre + r << "," << kCentre << "Z";
  return d.str();
}

// Only <path> elements with fills: symbolic-icon loaders recolour fills, not strokes, and the
// ColorScheme-Text class lets colour-scheme-aware hosts tint the glyph too.
bool write_svg(const std::string& path) {
  std::ostringstream letter;
  for (const polygon& p : clockwise_letter()) {
    letter << "M" << p[0].x << "," << p[0].y;
    for (size_t i = 1; i < p.size(); ++i) letter << "L" << p[i].x << "," << p[i].y;
    letter << "Z";
  }
  std::ofstream f(path, std::ios::binary);
  f << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kSize << "\" height=\"" << kSize << "\" viewBox=\"0 0 "
    << kSize << " " << kSize << "\">\n"
    << "  <style id=\"current-color-scheme\" type=\"text/css\">"
       ".ColorScheme-Text{color:#000000}</style>\n"
    << "  <path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-rule=\"evenodd\" d=\"" << circle_path(kRingOuter)
    << circle_path(kRingInner) << "\"/>\n"
    << "  <path class=\"ColorScheme-Text\" fill=\"currentColor\" d=\"" << letter.str() << "\"/>\n"
    << "</svg>\n";
  return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output-dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (!write_png(dir + "/tray-icon.png") || !write_svg(dir + "/korvi-tray-symbolic.svg") ||
      !write_app_png(dir + "/app-icon.png")) {
    std::fprintf(stderr, "could not write the tray icon into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
