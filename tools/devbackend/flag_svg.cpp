#include "devbackend/flag_svg.h"

#include "devbackend/text_util.h"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace devbackend {

namespace {

constexpr int kWidth = 36;
constexpr int kHeight = 24;

// A compact number for an SVG attribute ("12", "4.5").
std::string num(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string rect(double x, double y, double w, double h, const std::string &fill)
{
    return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\""
           + fill + "\"/>";
}

std::string circle(double cx, double cy, double r, const std::string &fill)
{
    return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"" + fill + "\"/>";
}

std::string polygon(const std::string &points, const std::string &fill)
{
    return "<polygon points=\"" + points + "\" fill=\"" + fill + "\"/>";
}

// Equal or weighted stripes across (horizontal) or along (vertical) the flag.
std::string stripes(bool horizontal, std::initializer_list<std::pair<const char *, double>> bands)
{
    double total = 0;
    for (const auto &band : bands) {
        total += band.second;
    }
    std::string out;
    double at = 0;
    const double length = horizontal ? kHeight : kWidth;
    for (const auto &[colour, weight] : bands) {
        const double size = length * weight / total;
        out += horizontal ? rect(0, at, kWidth, size + 0.01, colour) : rect(at, 0, size + 0.01, kHeight, colour);
        at += size;
    }
    return out;
}

std::string horizontal(const char *a, const char *b, const char *c = nullptr)
{
    return c ? stripes(true, {{a, 1}, {b, 1}, {c, 1}}) : stripes(true, {{a, 1}, {b, 1}});
}

std::string vertical(const char *a, const char *b, const char *c) { return stripes(false, {{a, 1}, {b, 1}, {c, 1}}); }

// A Nordic cross, optionally with an inner cross of another colour.
std::string nordic(const char *field, const char *cross, const char *inner = nullptr)
{
    std::string out =
        rect(0, 0, kWidth, kHeight, field) + rect(10, 0, 6, kHeight, cross) + rect(0, 9, kWidth, 6, cross);
    if (inner) {
        out += rect(11.5, 0, 3, kHeight, inner) + rect(0, 10.5, kWidth, 3, inner);
    }
    return out;
}

std::string unionCanton(double w, double h)
{
    // A much simplified Union flag for cantons and the United Kingdom.
    const std::string sw = num(w);
    const std::string sh = num(h);
    return rect(0, 0, w, h, "#012169") + "<path d=\"M0,0L" + sw + "," + sh + "M" + sw + ",0L0," + sh
           + "\" stroke=\"#fff\" stroke-width=\"" + num(h / 5) + "\"/>" + rect(w * 0.42, 0, w * 0.16, h, "#fff")
           + rect(0, h * 0.38, w, h * 0.24, "#fff") + rect(w * 0.45, 0, w * 0.1, h, "#C8102E")
           + rect(0, h * 0.42, w, h * 0.16, "#C8102E");
}

std::string drawing(const std::string &cc)
{
    static const std::map<std::string, std::string> flags = [] {
        std::map<std::string, std::string> f;
        f["de"] = horizontal("#000", "#DD0000", "#FFCE00");
        f["nl"] = horizontal("#AE1C28", "#fff", "#21468B");
        f["at"] = horizontal("#ED2939", "#fff", "#ED2939");
        f["ar"] = horizontal("#74ACDF", "#fff", "#74ACDF") + circle(18, 12, 2.6, "#F6B40E");
        f["in"] = horizontal("#FF9933", "#fff", "#138808") + circle(18, 12, 3, "#000080") + circle(18, 12, 2.2, "#fff");
        f["ae"] = horizontal("#00732F", "#fff", "#000") + rect(0, 0, 9, kHeight, "#FF0000");
        f["fr"] = vertical("#0055A4", "#fff", "#EF4135");
        f["it"] = vertical("#009246", "#fff", "#CE2B37");
        f["be"] = vertical("#000", "#FAE042", "#ED2939");
        f["ie"] = vertical("#169B62", "#fff", "#FF883E");
        f["mx"] = vertical("#006847", "#fff", "#CE1126") + circle(18, 12, 2.5, "#8C5A2B");
        f["ro"] = vertical("#002B7F", "#FCD116", "#CE1126");
        f["ca"] = stripes(false, {{"#FF0000", 1}, {"#fff", 2}, {"#FF0000", 1}})
                  + polygon("18,5 21,10 24,9 22,14 23,16 18,15 13,16 14,14 12,9 15,10", "#FF0000");
        f["es"] = stripes(true, {{"#AA151B", 1}, {"#F1BF00", 2}, {"#AA151B", 1}});
        f["pt"] = stripes(false, {{"#006600", 2}, {"#FF0000", 3}}) + circle(14.4, 12, 4, "#FFCC00");
        f["pl"] = horizontal("#fff", "#DC143C");
        f["sg"] = horizontal("#EF3340", "#fff") + circle(7, 6, 3.4, "#fff") + circle(8.4, 6, 3.2, "#EF3340");
        f["cz"] = horizontal("#fff", "#D7141A") + polygon("0,0 16,12 0,24", "#11457E");
        f["se"] = nordic("#006AA7", "#FECC00");
        f["no"] = nordic("#BA0C2F", "#fff", "#00205B");
        f["dk"] = nordic("#C8102E", "#fff");
        f["fi"] = nordic("#fff", "#002F6C");
        f["is"] = nordic("#02529C", "#fff", "#DC1E35");
        f["jp"] = rect(0, 0, kWidth, kHeight, "#fff") + circle(18, 12, 7, "#BC002D");
        f["kr"] = rect(0, 0, kWidth, kHeight, "#fff") + circle(18, 12, 6, "#CD2E3A")
                  + "<path d=\"M12,12a6,6 0 0,0 12,0a3,3 0 0,0 -6,0a3,3 0 0,1 -6,0z\" fill=\"#0047A0\"/>";
        f["hk"] = rect(0, 0, kWidth, kHeight, "#DE2910") + circle(18, 12, 5, "#fff") + circle(18, 12, 2, "#DE2910");
        f["tr"] = rect(0, 0, kWidth, kHeight, "#E30A17") + circle(14, 12, 6, "#fff") + circle(15.6, 12, 4.8, "#E30A17")
                  + circle(22, 12, 1.8, "#fff");
        f["ch"] = rect(0, 0, kWidth, kHeight, "#DA291C") + rect(15.5, 5, 5, 14, "#fff") + rect(11, 9.5, 14, 5, "#fff");
        f["br"] = rect(0, 0, kWidth, kHeight, "#009C3B") + polygon("18,2 34,12 18,22 2,12", "#FFDF00")
                  + circle(18, 12, 5, "#002776");
        f["cl"] = horizontal("#fff", "#D52B1E") + rect(0, 0, 12, 12, "#0039A6") + circle(6, 6, 2, "#fff");
        f["us"] = [] {
            std::string s;
            for (int i = 0; i < 13; ++i) {
                s += rect(0, i * kHeight / 13.0, kWidth, kHeight / 13.0 + 0.01, i % 2 ? "#fff" : "#B22234");
            }
            return s + rect(0, 0, 15, kHeight * 7 / 13.0, "#3C3B6E");
        }();
        f["gb"] = unionCanton(kWidth, kHeight);
        f["au"] = rect(0, 0, kWidth, kHeight, "#012169") + unionCanton(18, 12) + circle(9, 18, 2.2, "#fff")
                  + circle(27, 6, 1.2, "#fff") + circle(24, 12, 1.2, "#fff") + circle(30, 14, 1.2, "#fff")
                  + circle(27, 20, 1.2, "#fff");
        f["nz"] = rect(0, 0, kWidth, kHeight, "#012169") + unionCanton(18, 12) + circle(27, 6, 1.3, "#C8102E")
                  + circle(24, 12, 1.3, "#C8102E") + circle(30, 11, 1.3, "#C8102E") + circle(27, 19, 1.3, "#C8102E");
        f["za"] = horizontal("#E03C31", "#001489") + rect(0, 8, kWidth, 8, "#fff") + rect(0, 9.5, kWidth, 5, "#007749")
                  + polygon("0,2 13,12 0,22", "#fff") + polygon("0,4.5 10,12 0,19.5", "#FFB81C")
                  + polygon("0,6 8,12 0,18", "#000");
        return f;
    }();
    const auto it = flags.find(cc);
    if (it != flags.end()) {
        return it->second;
    }
    return rect(0, 0, kWidth, kHeight, "#9AA5B1")
           + "<text x=\"18\" y=\"16\" font-family=\"sans-serif\" font-size=\"10\" font-weight=\"bold\" "
             "text-anchor=\"middle\" fill=\"#fff\">"
           + toUpperAscii(cc) + "</text>";
}

} // namespace

std::string flagSvg(const std::string &cc)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"36\" height=\"24\" viewBox=\"0 0 36 24\">" + drawing(cc)
           + "</svg>\n";
}

} // namespace devbackend
