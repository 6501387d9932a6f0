// The site-plan mode's way out: only a real Esc cancels the front end's
// saved keystrokes; a window closed by the user does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/r4request.h"
#include "mapview/m4start.h"
#include "platform/pcscreen_impl.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

// PARAMS.DBF with a pending site-plan request (a facility id, no distance).
void write_site_plan_request(const std::string &dir) {
    dbf_fixture f;
    std::vector<std::string> values;
    for (const r4request_field &r : r4request_layout) {
        f.fields.push_back({r.name, 'C', r.width});
        values.push_back(std::string(r.name) == "ON_OFF" ? "1"
                         : std::string(r.name) == "OVRNUMBER" ? "00042"
                                                              : "");
    }
    f.add(values);
    ASSERT_TRUE(f.write(dir + "/PARAMS.DBF"));
}

TEST(MapStart, SitePlanEscCopiesButACloseDoesNot) {
    for (bool closed : {false, true}) {
        const std::string dir = dbf_temp_dir("siteplan");
        write_site_plan_request(dir);
        dbf_spit(dir + "/KEYCLEAR.MEM", "saved keys");
        const script_result res = run_script(
            [closed]() -> int {
                m4register_hooks();
                if (closed) pc_raise_close();   // the Esc below is the close's
                m4main();
            },
            "key Esc\n", dir);
        EXPECT_EQ(res.exit_code, 1) << closed;
        EXPECT_EQ(fs::exists(dir + "/KEYSTROK.MEM"), !closed) << closed;
        dbf_remove_dir(dir);
    }
}

}  // namespace
