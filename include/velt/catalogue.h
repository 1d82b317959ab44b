/** @file
 * The register catalogue of the VELT chip: every register of the chip's
 * register map with its address, access, per-stream / per-port / per-layer
 * nature, constant bits, fields (bits, access, value names) and the names of
 * the library's accessors of it, as read-only data for tools and bindings.
 *
 * The data is generated from the register map and lives in libveltsim, next to
 * the model that applies it; the same catalogue is installed as JSON under
 * share/veltcsl/registers.json. A per-port register appears once per port (and
 * per layer) under its named form ("Port3Cfg4", "Port2Pip1Ctrl"), after the
 * indexed form ("PortCfg4") that the accessors with a port argument use.
 * Nothing here touches a chip. */
#ifndef VELT_CATALOGUE_H
#define VELT_CATALOGUE_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** How the host may reach a register or a field. */
typedef enum velt_catalogue_access {
    VELT_CATALOGUE_READ = 0,       /**< read-only */
    VELT_CATALOGUE_WRITE = 1,      /**< write-only */
    VELT_CATALOGUE_READ_WRITE = 2  /**< read and write */
} velt_catalogue_access;

/** The register space of a register: host-interface registers share numbers with chip registers. */
typedef enum velt_catalogue_space {
    VELT_CATALOGUE_CHIP = 0,           /**< the chip's registers */
    VELT_CATALOGUE_HOST_INTERFACE = 1  /**< the host interface's own registers */
} velt_catalogue_space;

/** A value of a field that the register map names. */
typedef struct velt_catalogue_value {
    const char *name;  /**< "off", "on" */
    uint32_t value;    /**< right-aligned value of the field */
} velt_catalogue_value;

/** One field of a register. */
typedef struct velt_catalogue_field {
    const char *name;                    /**< as the accessors spell it */
    const velt_catalogue_value *values;  /**< the named values, valueCount of them (null when none) */
    uint32_t valueCount;                 /**< number of named values */
    uint8_t msb;                         /**< most significant bit, 0 to 31 */
    uint8_t lsb;                         /**< least significant bit, 0 to msb */
    uint8_t access;                      /**< a velt_catalogue_access: read-only inside a read/write register too */
    uint8_t reserved;                    /**< 0 */
} velt_catalogue_field;

/** One register, in its indexed or its named form. */
typedef struct velt_catalogue_register {
    const char *name;                    /**< "CodingCfg1", "PortCfg4" (indexed), "Port3Cfg4" (named) */
    const char *indexedName;             /**< for a named per-port form the indexed name ("PortCfg4"), else null */
    const velt_catalogue_field *fields;  /**< fieldCount fields, most significant first */
    const char *const *accessors;        /**< accessorCount names of the library's accessors of this form */
    uint32_t fieldCount;                 /**< number of fields */
    uint32_t accessorCount;              /**< number of accessors */
    uint32_t address;                    /**< the register number; of port 0 and layer 0 for an indexed form */
    uint32_t constBits;                  /**< bits the whole-register field setter forces, the reset value otherwise 0 */
    uint8_t access;                      /**< a velt_catalogue_access */
    uint8_t space;                       /**< a velt_catalogue_space */
    uint8_t perStream;                   /**< 1: one copy per encoder or decoder stream */
    uint8_t ports;                       /**< 8 for a per-port register (indexed form), else 0 */
    uint8_t layers;                      /**< 4 for a per-layer register (indexed form), else 0 */
    int8_t port;                         /**< the port of a named per-port form, 0 to 7, else -1 */
    int8_t layer;                        /**< the layer of a named per-layer form, 0 to 3, else -1 */
    uint8_t reserved;                    /**< 0 */
} velt_catalogue_register;

/** Every register of the map in map order: an indexed per-port register
 * first, then its named forms. Stores their number in *count (when count is
 * not null); never null. */
VELT_API const velt_catalogue_register *velt_catalogue_registers(uint32_t *count);

/** The register or form of that name ("CodingCfg1", "PortCfg4", "Port3Cfg4"),
 * or null when the map has none or name is null. */
VELT_API const velt_catalogue_register *velt_catalogue_find(const char *name);

/** The field of that name in reg, or null when reg has none or an argument is null. */
VELT_API const velt_catalogue_field *velt_catalogue_field_of(const velt_catalogue_register *reg, const char *name);

VELT_EXTERN_C_END

#endif
