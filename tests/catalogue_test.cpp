// The register catalogue that tools and bindings read: its forms, fields,
// value names and accessor names agree with the accessors the library exports.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <velt/catalogue.h>

#include "tests/support/accessors.h"

namespace {

TEST(Catalogue, NamesEveryExportedAccessorOnceUnderItsForm)
{
    // The call returns the first record and puts the number of records into count, which bounds
    // the loop.
    std::uint32_t count = 0;
    const velt_catalogue_register *regs = velt_catalogue_registers(&count);
    std::map<std::string, std::string> formOf;  // accessor -> the form that lists it
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t k = 0; k < regs[i].accessorCount; ++k) {
            const std::string name = regs[i].accessors[k];
            // emplace does not replace an existing entry and reports false, so a name listed
            // twice, under one form or two, fails here.
            EXPECT_TRUE(formOf.emplace(name, regs[i].name).second) << name << " listed twice";
            EXPECT_NE(dlsym(RTLD_DEFAULT, name.c_str()), nullptr) << name << " is not exported";
        }
    // Equal sizes together with the lookup of every accessor below show that both sets match: the
    // catalogue has no extra name and lacks none.
    EXPECT_EQ(formOf.size(), velt::test::accessors().size());
    for (const velt::test::Accessor &a : velt::test::accessors()) {
        // a.reg is the port-0 name of an indexed accessor; the catalogue lists it under the indexed form
        const auto it = formOf.find(a.name);
        // The assertion has to end the test here, because it->second is used next.
        ASSERT_NE(it, formOf.end()) << a.name;
        const velt_catalogue_register *form = velt_catalogue_find(it->second.c_str());
        // A form has ports exactly when its accessors take an index, and layers exactly when they
        // take a second one.
        EXPECT_EQ(form->ports != 0, a.indices > 0) << a.name;
        EXPECT_EQ(form->layers != 0, a.indices > 1) << a.name;
        // Accessors that are not for a single field have no field name, so there is nothing to
        // look up for them.
        if (a.field) {
            EXPECT_NE(velt_catalogue_field_of(form, a.field), nullptr) << a.name;
        }
    }
}

TEST(Catalogue, FormsCarryTheirPlaceAndNature)
{
    struct Case {
        const char *name;
        std::uint32_t address;
        std::uint8_t access, space, perStream, ports, layers;
        // Signed, because -1 says that the form is not bound to one port or layer; 0 is a real
        // port.
        std::int8_t port, layer;
        const char *indexedName;
        std::uint32_t fields;
    };
    // An indexed form gives the number of ports and layers, has -1 for port and layer and carries
    // the port-0 address. A named form is the reverse and points back through indexedName.
    // Port2Pip1Ctrl is thus at 0x1080 + 2 * 0x100 + 1 * 4 = 0x1284. Port3Cfg4 has two fields fewer
    // than PortCfg4, since the indexed form lists the host fields that only ports 0 and 4 have.
    const Case cases[] = {
        {"PortCfg4", 0x01010, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 0, 8, 0, -1, -1, nullptr, 16},
        {"Port3Cfg4", 0x01310, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 0, 0, 0, 3, -1, "PortCfg4", 14},
        {"Port4Cfg4", 0x01410, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 0, 0, 0, 4, -1, "PortCfg4", 16},
        {"PortPipCtrl", 0x01080, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 0, 8, 4, -1, -1, nullptr, 5},
        {"Port2Pip1Ctrl", 0x01284, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 0, 0, 0, 2, 1, "PortPipCtrl", 5},
        {"RateCtrlCfg1", 0x13024, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 1, 0, 0, -1, -1, nullptr, 7},
        {"MrfMemoryCfg", 0x2404C, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_CHIP, 1, 0, 0, -1, -1, nullptr, 3},
        {"VldInfoFifo", 0x01700, VELT_CATALOGUE_READ_WRITE, VELT_CATALOGUE_HOST_INTERFACE, 0, 0, 0, -1, -1, nullptr, 4},
        {"DirectChipId", 0x00100, VELT_CATALOGUE_READ, VELT_CATALOGUE_HOST_INTERFACE, 0, 0, 0, -1, -1, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const velt_catalogue_register *r = velt_catalogue_find(c.name);
        // Ends the test when a name is missing, as every check below reads through r.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->address, c.address);
        EXPECT_EQ(r->access, c.access);
        EXPECT_EQ(r->space, c.space);
        EXPECT_EQ(r->perStream, c.perStream);
        EXPECT_EQ(r->ports, c.ports);
        EXPECT_EQ(r->layers, c.layers);
        EXPECT_EQ(r->port, c.port);
        EXPECT_EQ(r->layer, c.layer);
        EXPECT_STREQ(r->indexedName ? r->indexedName : "", c.indexedName ? c.indexedName : "");
        EXPECT_EQ(r->fieldCount, c.fields);
    }
}

TEST(Catalogue, FieldsCarryBitsAccessAndValueNames)
{
    const velt_catalogue_register *rc = velt_catalogue_find("RateCtrlCfg1");
    ASSERT_NE(rc, nullptr);
    const velt_catalogue_field *mode = velt_catalogue_field_of(rc, "mbLimitModeP");
    ASSERT_NE(mode, nullptr);
    // Three bits can hold 0 to 7, but only the values 1 and 3 have names. The position in values
    // is therefore not the value itself: entry 0 stands for 1 and entry 1 for 3.
    EXPECT_EQ(mode->msb, 28);
    EXPECT_EQ(mode->lsb, 26);
    EXPECT_EQ(mode->access, VELT_CATALOGUE_READ_WRITE);
    ASSERT_EQ(mode->valueCount, 2u);
    EXPECT_STREQ(mode->values[0].name, "off");
    EXPECT_EQ(mode->values[0].value, 1u);
    EXPECT_STREQ(mode->values[1].name, "on");
    EXPECT_EQ(mode->values[1].value, 3u);
    const velt_catalogue_field *plain = velt_catalogue_field_of(rc, "mbLimitQpP");
    ASSERT_NE(plain, nullptr);
    // A field without value names has a count of 0 and a null pointer, so a reader must go by the
    // count before touching values.
    EXPECT_EQ(plain->valueCount, 0u);
    EXPECT_EQ(plain->values, nullptr);

    // a read-only field inside a read/write register reads as read-only
    const velt_catalogue_register *mrf = velt_catalogue_find("MrfMemoryCfg");
    ASSERT_NE(mrf, nullptr);
    EXPECT_EQ(velt_catalogue_field_of(mrf, "MrfBusy")->access, VELT_CATALOGUE_READ);
    EXPECT_EQ(velt_catalogue_field_of(mrf, "BaseAddress")->access, VELT_CATALOGUE_READ_WRITE);
}

// Bindings read the records straight from memory: their layout, with 32-bit
// pointers as on the target and 64-bit ones.
TEST(Catalogue, RecordsKeepTheirLayout)
{
    // All offsets are given in pointer sizes: 4 or 8 bytes. A binding has to use the same figures,
    // so moving or adding a member means changing the binding too.
    const std::size_t word = sizeof(void *);
    EXPECT_EQ(sizeof(velt_catalogue_value), 2 * word);
    EXPECT_EQ(offsetof(velt_catalogue_value, value), word);
    // 16 bytes with 32-bit pointers and 24 with 64-bit ones. The last checked member, access, is
    // at 2 * word + 6, and the size is rounded up to 2 * word + 8 so that records in an array stay
    // aligned.
    EXPECT_EQ(sizeof(velt_catalogue_field), 2 * word + 8);
    EXPECT_EQ(offsetof(velt_catalogue_field, valueCount), 2 * word);
    EXPECT_EQ(offsetof(velt_catalogue_field, msb), 2 * word + 4);
    EXPECT_EQ(offsetof(velt_catalogue_field, lsb), 2 * word + 5);
    EXPECT_EQ(offsetof(velt_catalogue_field, access), 2 * word + 6);
    // 40 or 56 bytes: four pointers come first, then the 32-bit numbers, then the single bytes
    // from 4 * word + 16 on. With this order no padding is needed between the checked members.
    EXPECT_EQ(sizeof(velt_catalogue_register), 4 * word + 24);
    EXPECT_EQ(offsetof(velt_catalogue_register, indexedName), word);
    EXPECT_EQ(offsetof(velt_catalogue_register, fields), 2 * word);
    EXPECT_EQ(offsetof(velt_catalogue_register, accessors), 3 * word);
    EXPECT_EQ(offsetof(velt_catalogue_register, fieldCount), 4 * word);
    EXPECT_EQ(offsetof(velt_catalogue_register, accessorCount), 4 * word + 4);
    EXPECT_EQ(offsetof(velt_catalogue_register, address), 4 * word + 8);
    EXPECT_EQ(offsetof(velt_catalogue_register, constBits), 4 * word + 12);
    EXPECT_EQ(offsetof(velt_catalogue_register, access), 4 * word + 16);
    EXPECT_EQ(offsetof(velt_catalogue_register, space), 4 * word + 17);
    EXPECT_EQ(offsetof(velt_catalogue_register, perStream), 4 * word + 18);
    EXPECT_EQ(offsetof(velt_catalogue_register, ports), 4 * word + 19);
    EXPECT_EQ(offsetof(velt_catalogue_register, layers), 4 * word + 20);
    EXPECT_EQ(offsetof(velt_catalogue_register, port), 4 * word + 21);
    EXPECT_EQ(offsetof(velt_catalogue_register, layer), 4 * word + 22);
}

TEST(Catalogue, LookupsRefuseWhatIsNotThere)
{
    EXPECT_EQ(velt_catalogue_find(nullptr), nullptr);
    // Ports run from 0 to 7, so the name has the right pattern but no register.
    EXPECT_EQ(velt_catalogue_find("Port8Cfg4"), nullptr);
    EXPECT_EQ(velt_catalogue_find(""), nullptr);
    const velt_catalogue_register *r = velt_catalogue_find("PortCfg4");
    EXPECT_EQ(velt_catalogue_field_of(r, nullptr), nullptr);
    // A null register gives null, so the result of a failed velt_catalogue_find can be passed
    // straight on.
    EXPECT_EQ(velt_catalogue_field_of(nullptr, "enable"), nullptr);
    // The search covers the fields of the given register only, and a name it lacks gives null.
    EXPECT_EQ(velt_catalogue_field_of(r, "horRes"), nullptr);
}

}  // namespace
