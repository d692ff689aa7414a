// Loads the built plug-in library the way an audio server does: dlopen, the exported
// factory asked for the plug-in type, QueryInterface for the driver interface. Each
// fixture loads a fresh copy and unloads it afterwards, so every test starts from the
// driver's initial state.
#pragma once

#include "tests/driver/DriverTestHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace orbo::driver::test {

class LoadedDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(ORBO_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        factory = reinterpret_cast<FactoryFunction>(dlsym(library_, factoryName));
        ASSERT_NE(factory, nullptr);
        void* reference = factory(nullptr, &plugInTypeUUID);
        ASSERT_NE(reference, nullptr);
        auto* table = *static_cast<DriverInterface**>(reference);
        void* queried = nullptr;
        ASSERT_EQ(table->QueryInterface(reference, driverInterfaceUUID, &queried), status::ok);
        driver.ref = static_cast<DriverRef>(queried);
    }
    void TearDown() override {
        if (!library_) return;
        dlclose(library_);
        // The next test must get a fresh copy with freshly initialised state.
        EXPECT_EQ(dlopen(ORBO_DRIVER_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the driver stayed loaded";
    }
    void initialize() { ASSERT_EQ(driver.table().Initialize(driver.ref, host.interface()), status::ok); }

    void* library_ = nullptr;
    FactoryFunction factory = nullptr;
    DriverCalls driver;
    FakeHost host;
};

} // namespace orbo::driver::test
