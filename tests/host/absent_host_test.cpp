// The add-in in a process that has not loaded the host library: every host
// call reports failure and the lifecycle entry points still succeed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "frame/host_binding.h"
#include "frame/host_interface.h"

namespace kedo::frame {
namespace {

using host_api::Cell;
using host_api::CellKind;

// Loads the add-in with dlopen into a program that lacks the host library and checks what happens
// when no host can answer. One test confirms that precondition, one calls the frame's binding
// directly, and one calls the add-in's own exports through entry(). The handle is opened once for
// the suite and shared by its tests.
class AbsentHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handle_ = dlopen(KEDO_ADDIN_FILE, RTLD_NOW | RTLD_LOCAL); }
    template <typename F>
    F* entry(const char* name) {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }
    static void* handle_;
};
void* AbsentHost::handle_ = nullptr;

TEST_F(AbsentHost, TheHostLibraryIsNotInTheProcess) {
    ASSERT_NE(handle_, nullptr) << dlerror();
    // RTLD_NOLOAD gives a handle only for a library already in the process, so this probe cannot
    // itself bring the host in.
    EXPECT_EQ(dlopen(host_api::callback_library, RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

TEST_F(AbsentHost, EveryHostFunctionReportsFailure) {
    const int functions[] = {host_api::get_name,  host_api::register_function, host_api::get_bar,
                             host_api::add_menu,  host_api::add_command,       host_api::free_value,
                             host_api::set_name,  host_api::alert,             host_api::coerce};
    for (int f : functions) {
        Cell answer = empty_cell();
        EXPECT_EQ(host_call(f, &answer, {temp_number(1)}), host_api::call_failed) << f;
        EXPECT_EQ(answer.kind, CellKind::none);
        // A failed call must still empty the scratch area, or the temporaries of successive passes
        // would pile up.
        EXPECT_EQ(scratch_used(), 0u);
    }
}

TEST_F(AbsentHost, LifecycleEntryPointsStillSucceed) {
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole program, so a
    // failed load has to stop here.
    ASSERT_NE(handle_, nullptr);
    for (const char* name : {"xlAutoOpen", "xlAutoOpen", "xlAutoAdd", "xlAutoRemove", "xlAutoClose"}) {
        auto* fn = entry<int()>(name);
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(), 1) << name;
    }
    // A counted string: the leading 9 is the number of characters that follow, with no terminating
    // zero.
    std::vector<unsigned char> text = {9, 'Q', 'P', 'R', '_', 'P', 'R', 'I', 'C', 'E'};
    Cell name = empty_cell();
    name.kind = CellKind::text;
    name.text = text.data();
    Cell* registered = entry<Cell*(Cell*)>("xlAutoRegister")(&name);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->kind, CellKind::error);
    EXPECT_EQ(registered->error, host_api::error_value);

    Cell action = empty_cell();
    action.kind = CellKind::number;
    action.number = 1;
    Cell* info = entry<Cell*(Cell*)>("xlAddInManagerInfo")(&action);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, CellKind::error);  // the action cannot be coerced without a host
}

}  // namespace
}  // namespace kedo::frame
