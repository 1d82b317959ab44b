// osd and font: the OSD text the chip shows, and the default font.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

#include "veltctl/run.h"

#include "veltctl/picture.h"

namespace veltctl {
namespace {

using nlohmann::json;

// ---- pictures ---------------------------------------------------------------------

int cmdFont(const Run &run, const std::string &path)
{
    // The sheet is drawn without opening a chip, so this command takes nothing from a chip's font
    // memory, which is what `osd` draws from.
    Picture sheet = fontSheet();
    // A failed write is reported here and turned into exit status 1 before any output is built, so
    // no line claims a file that was not written.
    try {
        sheet.writePng(path);
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        return 1;
    }
    Output out;
    // The first two formats run together into one sentence of text, the count and then the path;
    // width and height have no format of their own.
    out.field("glyphs", 256, "wrote the default font (%d glyphs) to ");
    out.field("png", path, "%s\n");
    out.field("width", sheet.width(), nullptr);
    out.field("height", sheet.height(), nullptr);
    print(run.options, out, nullptr);
    return 0;
}

// ---- OSD ----------------------------------------------------------------------------

struct OsdOptions {
    std::uint32_t stream = 0;
    std::string side = "enc";
    // Being set, not its content, is what makes the command write; cmdOsd refuses a text that is
    // set but empty.
    std::optional<std::string> text;
    // cmdOsd bounds all three before they are narrowed to 8 bits for the library calls, so the
    // casts there drop nothing.
    std::uint32_t row = 0, col = 0, colour = 0x0F;
    // Empty means no picture is drawn.
    std::string png;
};

// What the chip shows on the stream's picture: the stream's lines of OSD
// text (or, in full-screen mode, the screen's grid) as the simulated chip
// rebuilds them from what it received, each glyph drawn from the chip's font
// memory as it stands, white on a dark cell, over colour bars of the frame
// size. The colour byte of a cell has no defined meaning and is not drawn.
using Font = std::array<std::uint16_t, velt::sim::kFontWords>;

// The chip's font memory as glyph rows (each word holds 16 bits).
Font fontOf(const velt::sim::Chip &chip)
{
    Font font{};
    const std::vector<std::uint32_t> &words = chip.fontMemory();
    // Only the low 16 bits of each memory word are kept. The memory must hold at least as many
    // words as Font, since the loop runs over Font's size.
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<std::uint16_t>(words[i]);
    return font;
}

void drawCell(Picture &pic, const Font &font, const velt::sim::OsdCell &cell, std::uint32_t x, std::uint32_t y)
{
    // A cell is drawn whole or not at all. Code 0 is a cell never written and leaves the bars
    // visible; on a picture 1080 high a cell at y = 1072 would end at 1088, so it is left out too.
    if (!cell.code || x + 16 > pic.width() || y + 16 > pic.height()) return;
    // The dark cell has to be filled before the glyph, which would otherwise be painted over. A
    // written character with a blank glyph therefore still shows as a black square.
    pic.fill(x, y, 16, 16, Rgb{0, 0, 0});
    pic.glyph(font.data(), cell.code, x, y, 1, Rgb{255, 255, 255});
}

// `stream` matters only outside full-screen mode; the full-screen grid belongs to no single
// stream.
Picture renderOsd(const velt::sim::OsdOverlay &osd, const Font &font, std::uint32_t stream, std::uint32_t width,
                  std::uint32_t height)
{
    Picture pic(width, height, Rgb{0, 0, 0});
    static constexpr Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                    {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    // Multiplying before dividing spreads the remainder over the bars, and the extra column closes
    // the gaps this leaves. At width 180 the bars start at 0, 22, 45 and so on: bar 1 needs 23
    // columns, not 180 / 8 = 22, to reach column 44. Where two bars overlap, the later one wins.
    for (std::uint32_t i = 0; i < 8; ++i) pic.fill(i * width / 8, 0, width / 8 + 1, height, kBars[i]);
    if (osd.fullScreen) {
        for (std::uint32_t r = 0; r < velt::sim::kOsdGridRows; ++r)
            for (std::uint32_t c = 0; c < velt::sim::kOsdGridColumns; ++c)
                drawCell(pic, font, osd.screen.at(r, c), c * 16u, r * 16u);
        // Full screen replaces the streams' lines, so they are not drawn on top of the grid.
        return pic;
    }
    const velt::sim::OsdStreamText &st = osd.streams.at(stream);
    for (std::size_t l = 0; l < velt::sim::kOsdLines; ++l) {
        const velt::sim::OsdLine &ln = st.lines[l];
        const std::uint32_t y = (ln.placed ? ln.vpos : static_cast<std::uint32_t>(l)) * 16u;
        const std::uint32_t x0 = (ln.placed ? ln.hpos : 0u) * 16u;
        // All columns are tried whatever the picture's width; drawCell drops the ones that run
        // past the right edge.
        for (std::size_t c = 0; c < velt::sim::kOsdLineColumns; ++c)
            drawCell(pic, font, ln.cells[c], x0 + static_cast<std::uint32_t>(c) * 16u, y);
    }
    return pic;
}

// Whether the chip's font memory gives the glyph any ink.
bool inked(const Font &font, std::uint8_t code)
{
    // A glyph is 16 consecutive words, one per pixel row, so code 65 takes words 1040 to 1055. One
    // set bit in any of them counts as ink.
    for (std::size_t r = 0; r < 16; ++r)
        if (font[code * 16u + r]) return true;
    return false;
}

// One line of cells at the current place, with the columns whose character
// the font memory draws blank (a space aside) listed as not shown.
void showCells(const velt::sim::OsdCell *cells, std::size_t count, const Font &font, Output &out)
{
    std::string shown;
    std::vector<std::uint32_t> missing;
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint8_t code = cells[c].code;
        shown += code ? static_cast<char>(code) : ' ';  // a cell never written shows as a blank
        // The test runs on the raw code before the text is trimmed. Since blanks are never listed,
        // trimming cannot cut off a column named here.
        if (code && code != ' ' && !inked(font, code)) missing.push_back(static_cast<std::uint32_t>(c));
    }
    // When every cell is blank, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased rather than left as spaces.
    shown.erase(shown.find_last_not_of(' ') + 1);
    std::string visible;
    // Only the quoted text is masked with '?'; the codes array below is taken from `shown` and
    // keeps the real bytes. The casts matter where char is signed, as bytes from 0x80 up would
    // otherwise compare as negative.
    for (char ch : shown) visible += static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E
                                         ? '?' : ch;
    out.field("text", visible, "\"%s\"");
    {
        // The braces end the array's scope, so the fields that follow land beside it and not
        // inside it.
        auto codes = out.array("codes");
        for (char ch : shown) out.element(static_cast<unsigned char>(ch), nullptr);
    }
    if (!missing.empty()) out.words(" (not shown: the font has no glyph at column");
    {
        // The array is opened even when nothing is missing, so a reader of the structured output
        // finds an empty list instead of no list; only the words around it depend on there being a
        // column to name.
        auto notShown = out.array("notShown");
        for (std::uint32_t c : missing) out.element(c, " %u");
    }
    if (!missing.empty()) out.words(")");
}

// The stream's lines, or the screen's rows that hold text, as the chip shows them.
void showOverlay(const velt::sim::OsdOverlay &osd, const Font &font, std::uint32_t stream, Output &out)
{
    if (osd.fullScreen) {
        out.flag("fullScreen", true, "full screen", "");
        out.field("gridRows", velt::sim::kOsdGridRows, " (%u x ");
        out.field("gridColumns", velt::sim::kOsdGridColumns, "%u cells)\n");
        auto rows = out.array("rows");
        for (std::uint32_t r = 0; r < velt::sim::kOsdGridRows; ++r) {
            // showCells takes a pointer and a count, so this relies on the cells of one row lying
            // next to each other.
            const velt::sim::OsdCell *row = &osd.screen.at(r, 0);
            bool any = false;
            // Any non-zero code counts, so a row holding only written spaces is still listed.
            // Skipped rows leave gaps, which is why each item carries its row number.
            for (std::size_t c = 0; c < velt::sim::kOsdGridColumns; ++c) any = any || row[c].code;
            if (!any) continue;
            auto item = out.item();
            out.field("row", r, "row %u: ");
            showCells(row, velt::sim::kOsdGridColumns, font, out);
            out.endLine();
        }
        return;
    }
    const velt::sim::OsdStreamText &st = osd.streams.at(stream);
    out.field("fullScreen", false, nullptr);
    out.field("stream", stream, nullptr);
    out.field("enabled", st.enabled, nullptr);
    auto lines = out.array("lines");
    // Unlike the grid's rows, every line is reported, blank or not, so the position in the array
    // equals the line number.
    for (std::uint32_t l = 0; l < velt::sim::kOsdLines; ++l) {
        const velt::sim::OsdLine &ln = st.lines[l];
        auto item = out.item();
        out.words("stream " + std::to_string(stream));
        out.field("line", l, " line %u: ");
        showCells(ln.cells.data(), ln.cells.size(), font, out);
        out.field("placed", ln.placed, nullptr);
        // The stored position is always recorded, but the text names it only for a placed line;
        // for the others renderOsd does not use it either.
        out.field("vpos", ln.vpos, ln.placed ? " at row %u" : nullptr);
        out.field("hpos", ln.hpos, ln.placed ? ", column %u" : nullptr);
        out.endLine();
    }
}

// The two sides' OSD text engines differ only in these calls.
struct OsdSide {
    const char *name;
    // The context attached when the command only shows; a run that writes goes through
    // openContexts instead.
    Sides context;
    std::uint32_t (*enable)(QV_CSL_HANDLE *, std::uint32_t, std::uint8_t, std::uint8_t);
    // Each function is paired with its name because check() takes the name along with the status.
    const char *enableName;
    std::uint32_t (*setLinePosition)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    const char *setLinePositionName;
    std::uint32_t (*writeString)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                 const char *);
    const char *writeStringName;
};

// cmdOsd finds an entry by its name, so the order here is free, but the names must agree with the
// values that --side accepts.
constexpr OsdSide kOsdSides[] = {
    {"enc", Sides::Encoder, QV_CSL_ENC_OSD_enable, "QV_CSL_ENC_OSD_enable", QV_CSL_ENC_OSD_setLinePosition,
     "QV_CSL_ENC_OSD_setLinePosition", QV_CSL_ENC_OSD_writeString, "QV_CSL_ENC_OSD_writeString"},
    {"dec", Sides::Decoder, QV_CSL_DEC_OSD_enable, "QV_CSL_DEC_OSD_enable", QV_CSL_DEC_OSD_setLinePosition,
     "QV_CSL_DEC_OSD_setLinePosition", QV_CSL_DEC_OSD_writeString, "QV_CSL_DEC_OSD_writeString"},
};

// The picture the text is drawn on: the encoder stream's frame size; the
// decoder side draws on the 1920 x 1080 picture of its OSD grid. False
// when the encoder stream has no frame size yet (a 720p picture then).
bool pictureSize(Host &host, const OsdSide &side, std::uint32_t stream, std::uint32_t &width, std::uint32_t &height)
{
    width = 1920, height = 1080;
    if (side.context == Sides::Decoder) return true;
    // The record's size and type are filled in before the call, as they tell the getter which
    // parameter is asked for.
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE fs{};
    fs.size = sizeof fs;
    fs.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
    encoderGet(host, stream, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
    // One dimension above 16 is enough to count as configured.
    const bool configured = fs.width > 16 || fs.height > 16;  // 16 x 16 is the size a stream has after reset
    width = configured ? fs.width : 1280;
    height = configured ? fs.height : 720;
    return configured;
}

int cmdOsd(const Run &run, const OsdOptions &o)
{
    // Everything that can be judged from the options alone is refused here, before onChip, so a
    // mistyped option never leads to a partly done write.
    if (o.text && o.text->empty()) throw UsageError("--text: give the text to write");
    if (o.row > 3) throw UsageError("--row: a stream has OSD lines 0 to 3");
    if (o.col > 61) throw UsageError("--col: columns 0 to 61");
    if (o.colour > 0xFF) throw UsageError("--colour: 0 to 0xFF");
    if (!run.options.board.empty())
        throw UsageError("osd shows what the simulated chip rebuilds from its OSD memory; not on a board");
    const OsdSide *side = nullptr;
    for (const OsdSide &sd : kOsdSides)
        if (o.side == sd.name) side = &sd;
    if (!side) throw UsageError("--side: \"" + o.side + "\" is not enc or dec");
    const bool changes = o.text.has_value();
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        const auto s = static_cast<std::uint8_t>(o.stream);
        std::uint32_t status = 0;
        if (changes) {
            openContexts(host);
            check(side->enableName, side->enable(h, 0, s, 1));
            // Line R sits at 16-line row 1 + 2R, one 16-pixel column in.
            check(side->setLinePositionName, side->setLinePosition(h, s, static_cast<std::uint8_t>(o.row),
                                                                   static_cast<std::uint8_t>(1 + 2 * o.row), 1));
            // The status is kept instead of going straight to check(), because a shortened string
            // gives a non-zero status that is still a success here.
            status = side->writeString(h, s, static_cast<std::uint8_t>(o.row), static_cast<std::uint8_t>(o.col),
                                       static_cast<std::uint8_t>(o.colour), o.text->c_str());
            if (status && status != QV_CSL_OSD_STRING_SHORTENED) check(side->writeStringName, status);
            auto written = out.object("written");
            out.field("line", o.row, nullptr);
            out.field("column", o.col, nullptr);
            // Past the check above, a non-zero status can only mean the text was shortened.
            out.flag("shortened", status != 0, "the text was shortened to fit the line\n", "");
        } else {
            attachContexts(host, side->context);
        }
        std::uint32_t width = 0, height = 0;
        // The frame size is read through the host, so it has to be fetched before the host is
        // stopped.
        const bool configured = pictureSize(host, *side, o.stream, width, height);
        if (!changes) host.restoreSelection();
        host.stop();
        // One copy of the overlay and one of the font serve both the report and the picture, so
        // the two cannot disagree.
        const velt::sim::OsdOverlay osd = host.chip()->osd();
        const Font font = fontOf(*host.chip());
        showOverlay(osd, font, o.stream, out);
        out.field("side", std::string(side->name), nullptr);
        if (!o.png.empty()) {
            // The file is written before its fields are added, so a write that throws leaves no
            // entry for a picture.
            renderOsd(osd, font, o.stream, width, height).writePng(o.png);
            auto png = out.object("png");
            out.field("width", width, "wrote %u x ");
            out.field("height", height, "%u");
            out.words(configured ? "" : " (the stream has no frame size yet)");
            out.field("path", o.png, " picture to %s\n");
        }
    });
}

}  // namespace

void addOsdCommands(Commands &cmds)
{
    // The options outlive this function: the parser fills them later by reference, and the
    // command's lambda holds the shared pointer that keeps them alive.
    auto osd = std::make_shared<OsdOptions>();
    CLI::App *cOsd = cmds.add("osd", "show the OSD text the chip holds for a stream (after writing --text)",
                              [osd](Run run) { return cmdOsd(run, *osd); });
    addStream(cOsd, osd->stream, "stream 0 to 31 of the side");
    cOsd->add_option("--side", osd->side, "enc (default): an encoder stream's OSD; dec: the decoder side's")
        ->check(CLI::IsMember({"enc", "dec"}));
    cOsd->add_option("--text", osd->text, "the text to write first (without it the command writes nothing)");
    // Only the number format is handled here; the ranges of row, column and colour are checked in
    // cmdOsd.
    cOsd->add_option("--row", osd->row, "OSD line of the text, 0 to 3 (default 0)")->transform(kNumber);
    cOsd->add_option("--col", osd->col, "first column of the text, 0 to 61 (default 0)")->transform(kNumber);
    cOsd->add_option("--colour", osd->colour,
                     "colour byte of the text's cells, 0 to 0xFF (default 0x0F); it reaches the chip as given, "
                     "but has no defined meaning, so the picture does not draw it")
        ->transform(kNumber);
    cOsd->add_option("--png", osd->png, "also draw what the chip shows on the stream's picture into this PNG file")
        ->check(kNonEmpty);

    auto png = std::make_shared<std::string>();
    cmds.add("font", "draw the default font", [png](Run run) { return cmdFont(run, *png); })
        ->add_option("--png", *png, "the PNG file to write")
        ->required()
        ->check(kNonEmpty);
}

}  // namespace veltctl
