// The marching-cubes triangle table of the surface builder, made when the
// program starts from the rows below. Row i lists up to five triangles of
// cube index i (bit k set = corner k outside) as edge numbers, three at a
// time; these are the standard, widely published tables, in their order.
//
// Each row is written as its edge numbers in hexadecimal digits, "." for a
// row without triangles, or "~" where the row is row 255 - i with every
// triangle turned the other way round (its second and third edges swapped):
// the complement cube has the same surface seen from the other side. 68 of
// the upper 128 rows are written so.
//
// The program carries the rows as codes of one byte, made when it is
// compiled: an edge as its place among the edges the row's cube index
// crosses (marchingCubesEdgeMask), 15 at the end of a row, 14 for "~"; the
// small alphabet packs shorter than the edge numbers. A row that names an
// edge its cube does not cross, or "~" in the lower half, does not compile.
#include "content/scene_marching_cubes.h"

int8_t marchingCubesTriangles[256][16];

// Never defined: reaching one while the rows are packed at compile time is
// an error, which is how a row that breaks the form shows.
void triangleRowNamesAnEdgeItsCubeDoesNotCross();
void triangleRowIsNotWholeTriangles();
void triangleRowTurnedInTheLowerHalf();
void triangleTableIsNot256Rows();

namespace {

// clang-format off
constexpr char triangleRows[] =
    ". 083 019 183981 12a 08312a 92a029 2832a8a98 "  // 0-7
    "3b2 0b28b0 19023b 1b219b98b 3a1ba3 0a108a8ba 3903b9ba9 98aa8b "  // 8-15
    "478 430734 019847 419471731 12a847 34730412a 92a902847 2a9297273794 "  // 16-23
    "8473b2 b47b24204 90184723b 47b94b9b2921 3a13ba784 1ba14b1047b4 47890b9bab03 47b4b99ba "  // 24-31
    "954 954083 054150 854835315 12a954 30812a495 52a542402 2a5325354348 "  // 32-39
    "95423b 0b208b495 05401523b 21525828b485 a3ba13954 4950818a18ba 54050b5bab03 54858aa8b "  // 40-47
    "978579 930953573 078017157 153357 978957a12 a12950530573 802825857a52 2a5253357 "  // 48-55
    "7957893b2 95797292027b 23b018178157 b21b17715 958857a13a3b 5705097b010aba0 ba0b03a50807570 ba57b5 "  // 56-63
    "a65 0835a6 9015a6 1831985a6 165261 165126308 965906026 598582526328 "  // 64-71
    "23ba65 b08b20a65 01923b5a6 5a61929b298b 63b653513 08b0b50515b6 3b6036065059 65969bb98 "  // 72-79
    "5a6478 43047365a 1905a6847 a65197173794 612651478 125526304347 847905065026 739794329596269 "  // 80-87
    "3b2784a65 5a647242027b 01947823b5a6 9219b294b7b45a6 8473b53515b6 51b5b610b7b404b 059065036b63847 65969b4797b9 "  // 88-95
    "a4964a 4a649a083 a01a60640 83181686461a 149124264 308129249264 024426 832824426 "  // 96-103
    "a49a64b23 08228b49a4a6 3b201606461a 64161a48121b8b1 964936913b63 8b1810b61914641 3b6360064 648b68 "  // 104-111
    "7a678a89a 0730a709a67a a671a7178180 a67a71173 126168189867 269291679093739 780706602 732672 "  // 112-119
    "23ba68a89867 20727b09767a9a7 1801781a767a23b b21b17a61671 896867916b63136 091b67 7807063b0b60 7b6 "  // 120-127
    "~ 308b76 ~ 819831b76 a126b7 12a3086b7 2902a96b7 6b72a3a83a98 "  // 128-135
    "~ ~ 276237019 ~ ~ ~ ~ ~ "  // 136-143
    "~ ~ 86b846901 ~ 6846b82a1 12a30b06b046 4b846b0292a9 a93a32943b36463 "  // 144-151
    "~ ~ 190234246438 ~ ~ ~ 4634386a3039a93 ~ "  // 152-159
    "49576b 083495b76 50154076b b76834354315 954a1276b 6b712a083495 76b54a42a402 348354325a52b76 "  // 160-167
    "723762549 954086062687 362376150540 628687218485158 954a16176137 16a176107870954 40a4a503a6a737a 76a7a854a48a "  // 168-175
    "~ ~ ~ ~ 12a95b9b8b56 0b306b09656912a b85b56805a52025 6b36352a3a53 "  // 176-183
    "~ ~ 158180568382628 ~ 13616a386569896 a10a06950560 ~ ~ "  // 184-191
    "~ b5ab75830 5b75ab190 a75ab7981831 ~ 08312717572b ~ 75272b592328982 "  // 192-199
    "~ ~ 9015a35373a2 982921872a25752 ~ ~ ~ ~ "  // 200-207
    "~ ~ 01984a8aba45 ab4a45b34941314 ~ 04b0b345b2b151b 0250592b5458b85 ~ "  // 208-215
    "~ ~ 3a235a385458019 5a2524192942 ~ ~ 845853905035 ~ "  // 216-223
    "~ 0834979b79ab ~ 3143481a474bab4 ~ 9749b791b2b1083 ~ b74b42834324 "  // 224-231
    "~ 9a7974a27870207 37a3a274a1a040a ~ ~ 491417081871 ~ ~ "  // 232-239
    "~ ~ ~ ~ ~ 30939b1292b9 ~ ~ "  // 240-247
    "~ ~ 23828a0181a8 ~ ~ ~ ~ ~ "  // 248-255
    ;
// clang-format on

constexpr int rowEnd = 15;
constexpr int rowTurned = 14;

constexpr int hexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

// The place of edge among the edges cube crosses.
constexpr int placeOfEdge(int cube, int edge) {
    uint16_t mask = marchingCubesEdgeMask(cube);
    if (edge < 0 || !(mask & (1 << edge))) triangleRowNamesAnEdgeItsCubeDoesNotCross();
    int place = 0;
    for (int k = 0; k < edge; ++k) place += (mask >> k) & 1;
    return place;
}

// Calls put(code) for each code of the rows, in order.
template <typename Put>
constexpr void forEachCode(Put put) {
    int cube = 0;
    int edges = 0;
    for (const char* c = triangleRows; *c; ++c) {
        if (*c == ' ') {
            if (edges % 3 != 0 || edges > 15) triangleRowIsNotWholeTriangles();
            if (edges >= 0) put(rowEnd);
            ++cube;
            edges = 0;
        } else if (*c == '~') {
            if (cube < 128) triangleRowTurnedInTheLowerHalf();
            put(rowTurned);
            edges = -3;  // no end code follows
        } else if (*c != '.') {
            put(placeOfEdge(cube, hexDigit(*c)));
            ++edges;
        }
    }
    if (cube != 256) triangleTableIsNot256Rows();
}

constexpr int codeCount() {
    int count = 0;
    forEachCode([&](int) { ++count; });
    return count;
}

struct PackedRows {
    uint8_t bytes[codeCount()];
};

constexpr PackedRows packRows() {
    PackedRows packed{};
    int at = 0;
    forEachCode([&](int code) {
        packed.bytes[at++] = uint8_t(code);
    });
    return packed;
}

constexpr PackedRows packedRows = packRows();

}  // namespace

void makeMarchingCubesTriangles() {
    int at = 0;
    for (int cube = 0; cube < 256; ++cube) {
        int8_t crossed[12];
        int crossedCount = 0;
        for (int k = 0; k < 12; ++k)
            if (marchingCubesEdgeMask(cube) & (1 << k)) crossed[crossedCount++] = int8_t(k);
        int8_t* row = marchingCubesTriangles[cube];
        int length = 0;
        for (;;) {
            int code = packedRows.bytes[at++];
            if (code == rowEnd) break;
            if (code == rowTurned) {
                const int8_t* from = marchingCubesTriangles[255 - cube];
                for (; from[length] >= 0; length += 3) {
                    row[length] = from[length];
                    row[length + 1] = from[length + 2];
                    row[length + 2] = from[length + 1];
                }
                break;
            }
            row[length++] = crossed[code];
        }
        for (; length < 16; ++length) row[length] = -1;
    }
}
