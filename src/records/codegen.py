#!/usr/bin/env python3
"""Turns the record schemas (schema/*.proto, a restricted proto2) into C++ record classes.

Each record becomes a class with a standard-layout field struct, thin named accessors and a
field table; every operation on records is written once in the runtime over those tables.

  codegen.py --header OUT.h --source OUT.cpp [--proto OUT.proto] schema.proto...

--proto also writes the same messages as a standard proto2 file (enumerations as int32, so
unknown values survive a round trip there) for tests that compare with the standard library.
"""

import argparse
import re
import sys
from dataclasses import dataclass, field

SCALARS = {"uint64", "uint32", "sint32", "bool", "bytes", "string"}
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct switch template this
thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq""".split())
# Names the record base already uses.
RESERVED = {"description", "dictionaryRepresentation", "readFrom", "writeTo", "copyTo",
            "copyWithZone", "isEqual", "hash", "mergeFrom", "descriptor", "create",
            "decodeFromBytes", "copy", "fieldStorage", "kDescriptor", "f_", "createWithFields",
            "readFields", "fieldsOf"}


class SchemaError(Exception):
    pass


@dataclass
class Field:
    label: str  # optional | repeated
    type: str
    key: str
    number: int
    options: dict
    kind: str = ""
    prop: str = ""
    member: str = ""
    bit: int = -1


@dataclass
class Message:
    name: str
    source: str
    fields: list = field(default_factory=list)
    flags_type: str = ""


@dataclass
class Enum:
    name: str
    values: list = field(default_factory=list)  # (name, number) in written order


def property_name(key):
    """`establishment_cause` -> `establishmentCause`, `QRxLevMin` -> `qRxLevMin`."""
    pieces = [p for p in key.split("_") if p]
    if not pieces:
        raise SchemaError(f"key {key!r} has no letters")
    first = pieces[0][0].lower() + pieces[0][1:]
    return first + "".join(p[0].upper() + p[1:] for p in pieces[1:])


def plural(prop):
    return prop if prop.endswith("s") else prop + "s"


def upper_first(name):
    return name[0].upper() + name[1:]


TOKEN = re.compile(r"\s*(?:(//[^\n]*)|([A-Za-z_][A-Za-z0-9_.]*|-?\d+|\"[^\"]*\"|[{}=;\[\],]))",
                   re.S)


def tokenize(text, path):
    pos, tokens = 0, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip() == "":
                break
            raise SchemaError(f"{path}: unexpected text near {text[pos:pos + 30]!r}")
        pos = m.end()
        if m.group(2) is not None:
            tokens.append(m.group(2))
    return tokens


def parse(path, messages, enums):
    tokens = tokenize(open(path, encoding="utf-8").read(), path)
    i = 0

    def expect(value):
        nonlocal i
        if i >= len(tokens) or tokens[i] != value:
            got = tokens[i] if i < len(tokens) else "end of file"
            raise SchemaError(f"{path}: expected {value!r}, got {got!r}")
        i += 1

    def take():
        nonlocal i
        if i >= len(tokens):
            raise SchemaError(f"{path}: unexpected end of file")
        i += 1
        return tokens[i - 1]

    while i < len(tokens):
        word = take()
        if word in ("syntax", "package", "import"):
            while take() != ";":
                pass
        elif word == "message":
            msg = Message(take(), path)
            expect("{")
            while tokens[i] != "}":
                label, type_, key = take(), take(), take()
                if label not in ("optional", "repeated"):
                    raise SchemaError(f"{path}: {msg.name}: field label {label!r}")
                expect("=")
                number = int(take())
                options = {}
                if tokens[i] == "[":
                    take()
                    while True:
                        name = take()
                        expect("=")
                        options[name] = take()
                        if tokens[i] == ",":
                            take()
                            continue
                        expect("]")
                        break
                expect(";")
                msg.fields.append(Field(label, type_, key, number, options))
            expect("}")
            if msg.name in messages or msg.name in enums:
                raise SchemaError(f"{path}: {msg.name} defined twice")
            messages[msg.name] = msg
        elif word == "enum":
            en = Enum(take())
            expect("{")
            while tokens[i] != "}":
                name = take()
                expect("=")
                en.values.append((name, int(take())))
                expect(";")
            expect("}")
            if en.name in messages or en.name in enums:
                raise SchemaError(f"{path}: {en.name} defined twice")
            enums[en.name] = en
        else:
            raise SchemaError(f"{path}: unexpected {word!r}")


def resolve(messages, enums):
    for msg in messages.values():
        numbers, props = set(), set()
        for f in msg.fields:
            where = f"{msg.name}.{f.key}"
            if not 1 <= f.number <= 0xFFFF:
                raise SchemaError(f"{where}: field number {f.number} outside 1..65535")
            if f.number in numbers:
                raise SchemaError(f"{where}: number {f.number} used twice")
            numbers.add(f.number)
            packed = f.options.pop("packed", None) == "true"
            default = f.options.pop("default", None)
            if f.options:
                raise SchemaError(f"{where}: unsupported options {sorted(f.options)}")
            if f.label == "repeated":
                if f.type in ("uint32", "sint32") and packed:
                    f.kind = "Packed" + ("UInt32" if f.type == "uint32" else "SInt32")
                elif f.type in messages and not packed:
                    f.kind = "Records"
                else:
                    raise SchemaError(f"{where}: repeated fields are packed uint32/sint32 or records")
            elif packed:
                raise SchemaError(f"{where}: only repeated fields are packed")
            elif f.type in SCALARS:
                f.kind = {"uint64": "UInt64", "uint32": "UInt32", "sint32": "SInt32",
                          "bool": "Bool", "bytes": "Bytes", "string": "Text"}[f.type]
            elif f.type in enums:
                f.kind = "Enum"
            elif f.type in messages:
                f.kind = "Record"
            else:
                raise SchemaError(f"{where}: unknown type {f.type}")
            f.default = 0
            if default is not None:
                if f.kind != "Enum":
                    raise SchemaError(f"{where}: a default is for enumeration fields")
                values = dict(enums[f.type].values)
                if default not in values:
                    raise SchemaError(f"{where}: {default} is not a value of {f.type}")
                f.default = values[default]
            f.prop = property_name(f.key)
            f.member = plural(f.prop) if f.kind in ("Records", "PackedUInt32", "PackedSInt32") \
                else f.prop
            if f.member in CPP_KEYWORDS or f.prop in CPP_KEYWORDS or f.member in RESERVED:
                raise SchemaError(f"{where}: name {f.member} is taken")
            if f.member in props:
                raise SchemaError(f"{where}: member {f.member} twice")
            props.add(f.member)
        assign_bits(msg)


FLAGGED = ("UInt64", "UInt32", "SInt32", "Bool", "Enum")


def assign_bits(msg):
    """Presence bits: the uint64 field, then the 32-bit fields by name, then the bools by name."""
    flagged = [f for f in msg.fields if f.kind in FLAGGED]
    if sum(f.kind == "UInt64" for f in flagged) > 1:
        raise SchemaError(f"{msg.name}: more than one uint64 field")
    ordered = ([f for f in flagged if f.kind == "UInt64"]
               + sorted((f for f in flagged if f.kind in ("UInt32", "SInt32", "Enum")),
                        key=lambda f: f.prop.encode())
               + sorted((f for f in flagged if f.kind == "Bool"), key=lambda f: f.prop.encode()))
    for bit, f in enumerate(ordered):
        f.bit = bit
    if len(ordered) > 64:
        raise SchemaError(f"{msg.name}: more than 64 presence flags")
    msg.flags_type = "" if not ordered else ("std::uint32_t" if len(ordered) <= 32
                                             else "std::uint64_t")


MEMBER_TYPES = {
    "UInt64": "std::uint64_t", "UInt32": "std::uint32_t", "SInt32": "std::int32_t",
    "Enum": "std::int32_t", "Bool": "bool", "Bytes": "std::optional<platform::Bytes>",
    "Text": "std::optional<platform::Text>", "Record": "std::shared_ptr<WireCodable>",
    "Records": "std::shared_ptr<RecordList>", "PackedUInt32": "WireRepeatedUInt32",
    "PackedSInt32": "WireRepeatedInt32",
}
VALUE_TYPES = {"UInt64": "std::uint64_t", "UInt32": "std::uint32_t", "SInt32": "std::int32_t",
               "Enum": "std::int32_t", "Bool": "bool", "PackedUInt32": "std::uint32_t",
               "PackedSInt32": "std::int32_t", "Bytes": "platform::Bytes",
               "Text": "platform::Text"}


def member_order(msg):
    """Packed lists, the uint64 field, 32-bit fields and references by name, bools by name."""
    def by_name(fs):
        return sorted(fs, key=lambda f: f.member.encode())
    packed = by_name(f for f in msg.fields if f.kind.startswith("Packed"))
    wide = [f for f in msg.fields if f.kind == "UInt64"]
    middle = by_name(f for f in msg.fields
                     if f.kind not in ("UInt64", "Bool") and not f.kind.startswith("Packed"))
    bools = by_name(f for f in msg.fields if f.kind == "Bool")
    return packed + wide + middle + bools


def accessors(msg, f):
    x, X = f.prop, upper_first(f.prop)
    m = f"f_.{f.member}"
    out = [f"  // {f.key} = {f.number}"]
    if f.kind in FLAGGED:
        t = VALUE_TYPES[f.kind]
        flag = f"f_.has, {f.bit}"
        if f.kind == "Enum":
            out.append(f"  {t} {x}() const noexcept {{ return has{X}() ? {m} : {f.default}; }}")
        else:
            out.append(f"  {t} {x}() const noexcept {{ return {m}; }}")
        out += [
            f"  void set{X}({t} value) noexcept {{",
            f"    {m} = value;",
            f"    record_access::setFlag({flag}, true);",
            "  }",
            f"  void setHas{X}(bool on) noexcept {{ record_access::setFlag({flag}, on); }}",
            f"  bool has{X}() const noexcept {{ return record_access::testFlag({flag}); }}",
        ]
    elif f.kind in ("Bytes", "Text"):
        t = f"std::optional<{VALUE_TYPES[f.kind]}>"
        out += [
            f"  const {t}& {x}() const noexcept {{ return {m}; }}",
            f"  void set{X}({t} value) noexcept {{ {m} = std::move(value); }}",
            f"  bool has{X}() const noexcept {{ return {m}.has_value(); }}",
        ]
    elif f.kind == "Record":
        t = f"std::shared_ptr<{f.type}>"
        out += [
            f"  {t} {x}() const noexcept {{ return std::static_pointer_cast<{f.type}>({m}); }}",
            f"  void set{X}({t} value) noexcept {{ {m} = std::move(value); }}",
            f"  bool has{X}() const noexcept {{ return {m} != nullptr; }}",
        ]
    elif f.kind == "Records":
        xs, Xs = plural(x), upper_first(plural(x))
        out += [
            f"  const std::shared_ptr<RecordList>& {xs}() const noexcept {{ return {m}; }}",
            f"  void set{Xs}(std::shared_ptr<RecordList> list) noexcept {{ {m} = std::move(list); }}",
            f"  void clear{Xs}() noexcept {{ record_access::listClear({m}); }}",
            f"  void add{X}(std::shared_ptr<{f.type}> element) {{",
            f"    record_access::listAdd({m}, std::move(element));",
            "  }",
            f"  std::uint64_t {xs}Count() const noexcept {{ return record_access::listCount({m}); }}",
            f"  std::shared_ptr<{f.type}> {x}AtIndex(std::uint64_t index) const {{",
            f"    return record_access::listAt<{f.type}>({m}, index);",
            "  }",
        ]
    else:  # packed
        t = VALUE_TYPES[f.kind]
        xs, Xs = plural(x), upper_first(plural(x))
        out += [
            f"  const {t}* {xs}() const noexcept {{ return {m}.values(); }}",
            f"  std::uint64_t {xs}Count() const noexcept {{ return {m}.count(); }}",
            f"  void clear{Xs}() noexcept {{ {m}.clear(); }}",
            f"  void add{X}({t} value) {{ {m}.add(value); }}",
            f"  void set{Xs}(const {t}* values, std::uint64_t count) {{ {m}.set(values, count); }}",
            f"  {t} {x}AtIndex(std::uint64_t index) const {{ return {m}.at(index); }}",
        ]
    return out


def dependency_order(messages):
    """Nested records before the records that hold them, so every accessor sees complete types."""
    done, order = set(), []

    def visit(name, path):
        if name in done:
            return
        if name in path:
            raise SchemaError(f"{name} contains itself")
        for f in messages[name].fields:
            if f.kind in ("Record", "Records"):
                visit(f.type, path | {name})
        done.add(name)
        order.append(messages[name])

    for name in messages:
        visit(name, frozenset())
    return order


def header(messages):
    out = ["// Generated from the record schemas by codegen.py; edit the schemas, not this file.",
           "#pragma once", "", "#include <cstdint>", "#include <memory>", "#include <optional>",
           "#include <span>", "", '#include "records/wire_codable.h"', ""]
    out += [f"class {name};" for name in messages]
    out.append("")
    for msg in dependency_order(messages):
        out += [f"class {msg.name} final : public Record<{msg.name}> {{", " public:",
                "  static const RecordDescriptor kDescriptor;",
                "  const RecordDescriptor& descriptor() const noexcept override "
                "{ return kDescriptor; }", ""]
        for f in msg.fields:
            out += accessors(msg, f)
        out += ["", "  // Field storage, in the order of the record's members.", "  struct Fields {"]
        out += [f"    {MEMBER_TYPES[f.kind]} {f.member};" for f in member_order(msg)]
        if msg.flags_type:
            out.append(f"    {msg.flags_type} has;")
        out += ["  };", "", " private:", f"  friend class Record<{msg.name}>;",
                "  void* fieldStorage() noexcept override { return &f_; }",
                "  Fields f_{};", "};", ""]
    out += ["// Every record type, nested ones included.",
            "std::span<const RecordDescriptor* const> allRecordDescriptors();", ""]
    return "\n".join(out)


def source(messages, enums, header_name):
    out = ["// Generated from the record schemas by codegen.py; edit the schemas, not this file.",
           f'#include "{header_name}"', "", "#include <cstddef>", "#include <type_traits>", "",
           "namespace {", ""]
    used = sorted({f.type for m in messages.values() for f in m.fields if f.kind == "Enum"})
    for name in used:
        values = sorted(enums[name].values, key=lambda v: v[1])
        numbers = [v[1] for v in values]
        if len(set(numbers)) != len(numbers):
            raise SchemaError(f"enum {name}: a number has two names")
        out.append(f"constexpr EnumValueName k{name}Values[] = {{")
        out += [f'    {{{num}, "{nm}"}},' for nm, num in values]
        out += ["};", f'constexpr EnumDescriptor k{name}{{"{name}", k{name}Values}};', ""]
    for msg in messages.values():
        n = msg.name
        out.append(f"static_assert(std::is_standard_layout_v<{n}::Fields>);")
        out.append(f"constexpr FieldDescriptor k{n}Fields[] = {{")
        for f in msg.fields:
            enum_ref = f"&k{f.type}" if f.kind == "Enum" else "nullptr"
            rec_ref = f"&{f.type}::kDescriptor" if f.kind in ("Record", "Records") else "nullptr"
            bit = max(f.bit, 0)
            out.append(f"    {{{f.number}, FieldKind::{f.kind}, {bit}, offsetof({n}::Fields, "
                       f'{f.member}), "{f.key}", {enum_ref}, {rec_ref}}},')
        out.append("};")
        order = sorted(range(len(msg.fields)), key=lambda k: msg.fields[k].number)
        out.append(f"constexpr std::uint8_t k{n}NumberOrder[] = {{{', '.join(map(str, order))}}};")
        # The decode loop's entry for every number up to the largest declared one.
        slots = ["{}"] * (max(f.number for f in msg.fields) + 1)
        for k, f in enumerate(msg.fields):
            slots[f.number] = (f"{{offsetof({n}::Fields, {f.member}), FieldKind::{f.kind}, "
                               f"{max(f.bit, 0)}, {k}}}")
        out.append(f"constexpr FieldSlot k{n}Slots[] = {{")
        out += [f"    {slot}," for slot in slots]
        out.append("};")
        out.append("")
    out += ["}  // namespace", ""]
    for msg in messages.values():
        n = msg.name
        if msg.flags_type:
            flags = f"offsetof({n}::Fields, has), {4 if msg.flags_type == 'std::uint32_t' else 8}"
        else:
            flags = "0, 0"
        out.append(f'const RecordDescriptor {n}::kDescriptor{{"{n}", k{n}Fields, k{n}NumberOrder, '
                   f"k{n}Slots, {flags}, &{n}::create, &{n}::createWithFields}};")
    out += ["", "std::span<const RecordDescriptor* const> allRecordDescriptors() {",
            "  static constexpr const RecordDescriptor* kAll[] = {"]
    out += [f"      &{n}::kDescriptor," for n in messages]
    out += ["  };", "  return kAll;", "}", ""]
    return "\n".join(out)


def standard_proto(messages, package):
    out = ["// Generated by codegen.py: the record schemas for the standard library, used only",
           "// by tests and benchmarks. Enumerations are int32 so unknown values stay values.",
           'syntax = "proto2";', f"package {package};", ""]
    for msg in messages.values():
        out.append(f"message {msg.name} {{")
        for f in msg.fields:
            t = "int32" if f.kind == "Enum" else f.type
            opt = " [packed = true]" if f.kind.startswith("Packed") else ""
            out.append(f"  {f.label} {t} {f.key} = {f.number}{opt};")
        out += ["}", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--header", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--include", required=True, help="how the source includes the header")
    ap.add_argument("--proto")
    ap.add_argument("schemas", nargs="+")
    args = ap.parse_args()
    messages, enums = {}, {}
    try:
        for path in args.schemas:
            parse(path, messages, enums)
        resolve(messages, enums)
        outputs = {args.header: header(messages),
                   args.source: source(messages, enums, args.include)}
        if args.proto:
            outputs[args.proto] = standard_proto(messages, "standard")
    except SchemaError as e:
        sys.exit(f"codegen: {e}")
    for path, text in outputs.items():
        # Rewrite only on change, so an unchanged schema does not rebuild everything.
        try:
            if open(path, encoding="utf-8").read() == text:
                continue
        except FileNotFoundError:
            pass
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)


if __name__ == "__main__":
    main()
