// KEDOINT's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

constexpr const char* own_category = " qelt Zentrik Interpolating Add-in";
constexpr const char* compatibility_category = " QELT - compatibility calls";

constexpr const char* lookup_help =
    "Looks up one ore more times against a time/value array using various interpolating methods";
// This text is shown to users and has to follow technique_kind and adjust_technique. Codes from
// -101 downward, which technique_kind maps to the SVD fit, are not listed in it.
constexpr const char* technique_help =
    "0,4=Straight Line, 1 = Cubic Splining, 2,3 = Exponential, -1 to -20 = Polynomial Least Squares";
// The grid lookup has its own text because it applies only point rules: codes other than the two
// exponential ones end in a weighted sum of cells.
constexpr const char* two_way_technique_help =
    "0=Straight Line (no extrapolation), 2 = Exponential (constant forwards),3 = Exponential (interpolated "
    "forwards), 4=Straight Line (extrapolation)";

// These are macros so that INTERP_ROWS can paste them into two sets of rows. The names are
// separated by commas and follow the parameter order of the exported function; moving a parameter
// means changing the list, the type text and the Technique position together.
#define LOOKUP_ARGS "Lookup Time(s),Time array,Value Array,Technique"
#define LOOKUP_COLS_ARGS "Lookup Time(s),Time array,Value Array,Technique,Spot Time,Col (offset 1)"
#define STORE_ARGS "Slot to use, Zero-Curve Array"
#define ZERO_PV_ARGS \
    "Compounding Freq,Lookup Time Array,Lookup Cash Flow Array,Zero Time Array,Zero Yield Array,Technique"
#define ZERO_SENS_ARGS \
    "Compounding Freq,Lookup Time Array,Lookup Cash Flow Array,Zero Time Array,Zero Yield Array(s),Technique"

constexpr const char* zero_pv_help =
    "Present values cash flows against one zero-curve (returns the individual present values)";
constexpr const char* zero_sens_help =
    "Present values cash flows against one or more zero-curves (returns a total for each zero curve)";
constexpr const char* store_help = "Stores a zero-curve time or yield array in a slot";

// One row; `technique_argument` is the 1-based position of the Technique
// argument that carries `argument_help` (0: none).
constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* function_text,
                              const char* argument_text, const char* category, const char* function_help,
                              int technique_argument = 0, const char* argument_help = "") {
    RegistrationRow r{procedure,     type_text, function_text, argument_text, "1", category, "", "",
                      function_help, {"", "", "", "", "", ""}};
    // Positions count from 1 and the array from 0, so Technique as sixth argument fills entry 5,
    // the last one. A position outside 1 to 6 leaves the help texts empty.
    if (technique_argument >= 1 && technique_argument <= 6) r.argument_help[technique_argument - 1] = argument_help;
    return r;
}

// The same five functions under their compatibility names and their own.
#define INTERP_ROWS(ZERO_SENS, ZERO_PV, STORE, LOOKUP, LOOKUP_COLS, CATEGORY)                                   \
    row("QLR_ZERO_SENS", "KIKKKKI", ZERO_SENS, ZERO_SENS_ARGS, CATEGORY, zero_sens_help, 6, technique_help),     \
        row("QLR_ZERO_PV", "KIKKKKI", ZERO_PV, ZERO_PV_ARGS, CATEGORY, zero_pv_help, 6, technique_help),         \
        row("QLR_STORE", "IIK", STORE, STORE_ARGS, CATEGORY, store_help),                                       \
        row("QLR_LOOKUP", "KKKKI", LOOKUP, LOOKUP_ARGS, CATEGORY, lookup_help, 4, technique_help),               \
        row("QLR_LOOKUP_COLS", "KKKKIBI", LOOKUP_COLS, LOOKUP_COLS_ARGS, CATEGORY, lookup_help, 4, technique_help)

constexpr RegistrationRow rows[] = {
    INTERP_ROWS("QMR_Zero_Sens", "QMR_Zero_PV", "QMR_Zero_Store", "QMR_Zero_Lookup", "QMR_Lookup_Cols",
                compatibility_category),
    INTERP_ROWS("QLR_Zero_Sens", "QLR_Zero_PV", "QLR_Store", "QLR_Lookup", "QLR_Lookup_Cols", own_category),
    row("QLR_TWO_WAY_LOOKUP", "BBBKI", "QLR_TWO_WAY_LOOKUP", "Column Value,Row Value,Two Dimens. Array, Technique",
        own_category, "Looks up a value on a 2 dimensional array", 4, two_way_technique_help),
};
// Two sets of five plus the grid lookup make 11; adding or dropping a row stops the build until
// this number is changed too.
static_assert(sizeof rows / sizeof rows[0] == 11, "KEDOINT registers 11 rows");

constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOINT version 8 attached", " QELT KEDOINT",
                             " KEDOINT - Zentrik Interpolating Add-in", "QELT - Zentrik Interpolating Add-in (ver 8)");

// The count is computed from the array and so follows it. The table takes the address of `texts`,
// which therefore has to outlive it, as a namespace-scope constant does.
constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

KEDO_ADDIN_ENTRY_POINTS(table)
