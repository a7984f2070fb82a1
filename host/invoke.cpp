/*
 * Calls add-in procedures whose signatures are known only at run time, from a type text of one
 * letter per value. The constructor checks that text and prepares a libffi call description once.
 * For each call, call() decides whether the policy's shared lock must be held, then invoke()
 * converts the arguments, runs the procedure and converts its result. Memory made for the
 * arguments lives until invoke() returns. Bad input comes back as an error value, and a
 * registration that cannot be called leaves a problem text.
 */
#include "host/invoke.h"

#include <ffi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/num_array.h"

namespace kedo::host {

namespace {

bool known_letter(char c) { return c == 'B' || c == 'I' || c == 'J' || c == 'K' || c == 'C'; }

ffi_type* ffi_type_of(char c) {
    switch (c) {
        case 'B': return &ffi_type_double;
        case 'I': return &ffi_type_sint16;
        case 'J': return &ffi_type_sint32;
        // K and C both travel as pointers. The constructor refuses unknown letters before it asks
        // for types, so nothing else lands here.
        default: return &ffi_type_pointer;
    }
}

// Storage of one converted argument.
union Slot {
    double number;
    int16_t short_code;
    int32_t long_code;
    const void* pointer;
};

// The number a scalar argument stands for; false with `error` set otherwise.
bool scalar_number(const Value& v, double& out, HostError& error) {
    switch (v.kind) {
        case Value::Kind::empty: out = 0.0; return true;
        case Value::Kind::number:
        case Value::Kind::boolean: out = v.number; return true;
        case Value::Kind::error: error = v.error; return false;
        case Value::Kind::text: {
            const char* s = v.text().c_str();
            char* end = nullptr;
            out = std::strtod(s, &end);
            // The whole text must be read: "12" gives 12, while "12x" stops at the x and fails.
            // Empty text needs its own test, since strtod would stop at its terminator and pass it
            // as 0.
            if (!v.text().empty() && end && *end == '\0') return true;
            error = HostError::value;
            return false;
        }
        case Value::Kind::array:
            // A one-cell array stands for its element, under the same rules as a plain value.
            if (v.rows() == 1 && v.columns() == 1) return scalar_number(v.elements()[0], out, error);
            error = HostError::value;
            return false;
    }
    error = HostError::value;
    return false;
}

bool whole_code(const Value& v, int32_t& out, HostError& error) {
    double x = 0;
    if (!scalar_number(v, x, error)) return false;
    // The range is tested before the cast, which is undefined for a double that does not fit. The
    // limits lie one beyond the int32 range because the fraction is dropped: 2147483647.9 still
    // gives 2147483647.
    if (!std::isfinite(x) || x <= -2147483649.0 || x >= 2147483648.0) {
        error = HostError::value;
        return false;
    }
    out = static_cast<int32_t>(x);  // toward zero
    return true;
}

using ArrayBlock = std::unique_ptr<NumArray, FreeDeleter>;

// A NumArray image of a number or an array value; null for an omitted one.
bool array_argument(const Value& v, ArrayBlock& block, HostError& error) {
    // Success with `block` still null, so the procedure receives a null pointer for an omitted
    // array.
    if (v.kind == Value::Kind::empty) return true;
    if (v.kind == Value::Kind::error) {
        error = v.error;
        return false;
    }
    std::size_t rows = 1, columns = 1;
    if (v.kind == Value::Kind::array) {
        rows = v.rows();
        columns = v.columns();
    } else if (v.kind != Value::Kind::number && v.kind != Value::Kind::boolean) {
        error = HostError::value;
        return false;
    }
    // Both sizes go into 16-bit fields, where 65536 would wrap to 0.
    if (rows == 0 || columns == 0 || rows > 0xFFFF || columns > 0xFFFF) {
        error = HostError::value;
        return false;
    }
    block.reset(static_cast<NumArray*>(std::malloc(array_bytes(rows, columns))));
    if (!block) {
        error = HostError::value;
        return false;
    }
    block->rows = static_cast<uint16_t>(rows);
    block->columns = static_cast<uint16_t>(columns);
    block->reserved = 0;
    if (v.kind != Value::Kind::array) {
        block->values[0] = v.number;
        return true;
    }
    // One unusable element refuses the whole array, with its own code if it is an error. Text is
    // not parsed here: "12" passes as a scalar argument but fails inside an array.
    for (std::size_t i = 0; i < rows * columns; ++i) {
        const Value& e = v.elements()[i];
        if (e.kind == Value::Kind::number || e.kind == Value::Kind::boolean) {
            block->values[i] = e.number;
        } else if (e.kind == Value::Kind::empty) {
            block->values[i] = 0.0;
        } else {
            error = e.kind == Value::Kind::error ? e.error : HostError::value;
            return false;
        }
    }
    return true;
}

}  // namespace

// The cif keeps a pointer to the data of `types`, so that vector must not change once the call is
// prepared.
struct Callable::Prepared {
    ffi_cif cif;
    std::vector<ffi_type*> types;
    char result = 'B';
    std::string letters;  // one per argument
    bool has_text = false;
};

// Keeps a pointer to `reg`, which must therefore outlive this object. The first letter is the
// result and the rest are arguments: BKK returns a number and takes two arrays, so arity_ is 2.
// valid_ is set last, after every check has passed.
Callable::Callable(const Registration& reg, const AddinCalls* addin, CallPolicy* policy)
    : reg_(&reg), addin_(addin), policy_(policy) {
    const std::string& t = reg.type_text();
    if (t.empty()) {
        problem_ = "empty type text";
        return;
    }
    for (char c : t)
        if (!known_letter(c)) {
            problem_ = std::string("unknown type letter '") + c + "'";
            return;
        }
    // The empty text was refused above, so the subtraction cannot wrap.
    if (t.size() - 1 > max_arguments) {
        problem_ = "too many arguments";
        return;
    }
    if (!reg.address) {
        problem_ = "procedure not exported";
        return;
    }
    prepared_ = std::make_unique<Prepared>();
    prepared_->result = t[0];
    prepared_->letters = t.substr(1);
    arity_ = prepared_->letters.size();
    prepared_->has_text = prepared_->letters.find('C') != std::string::npos;
    for (char c : prepared_->letters) prepared_->types.push_back(ffi_type_of(c));
    ffi_type* rtype = ffi_type_of(prepared_->result);
    if (ffi_prep_cif(&prepared_->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(arity_), rtype,
                     prepared_->types.empty() ? nullptr : prepared_->types.data()) != FFI_OK) {
        problem_ = "cannot prepare the call";
        return;
    }
    valid_ = true;
}

Callable::~Callable() = default;

Value Callable::call(const Value* args, std::size_t count, std::size_t* bad_argument) const {
    if (!policy_ || !policy_->parallel) return invoke(args, count, bad_argument);
    // In parallel mode a K result stays under the lock until a release by the add-in has succeeded
    // once, which shows that it hands out blocks of its own. Until then the result may be a static
    // block that another call overwrites while it is being copied.
    const bool serial = !addin_ || addin_->serial ||
                        (prepared_ && prepared_->result == 'K' && !own_blocks_.load(std::memory_order_acquire));
    if (!serial) return invoke(args, count, bad_argument);
    std::lock_guard<std::mutex> hold(policy_->serial_lock);
    return invoke(args, count, bad_argument);
}

Value Callable::invoke(const Value* args, std::size_t count, std::size_t* bad_argument) const {
    if (!valid_) return Value::of_error(HostError::value);
    // Too many arguments are refused, while missing ones are passed as omitted values.
    if (count > arity_) return Value::of_error(HostError::value);
    Slot slots[max_arguments];
    void* pointers[max_arguments];
    // Argument arrays and texts live until the call returns.
    struct Blocks {
        // Only the first `count` entries are set. The destructor frees them on every way out,
        // including a failed conversion of a later argument.
        NumArray* block[max_arguments];
        std::size_t count = 0;
        ~Blocks() {
            for (std::size_t i = 0; i < count; ++i) std::free(block[i]);
        }
    } arrays;
    std::vector<std::string> texts;
    // Sized once before the loop, because growing it later could move the strings and spoil
    // pointers already placed in slots.
    if (prepared_->has_text) texts.resize(arity_);
    static const Value omitted;
    HostError error = HostError::value;
    for (std::size_t i = 0; i < arity_; ++i) {
        const Value& v = i < count ? args[i] : omitted;
        bool ok = true;
        switch (prepared_->letters[i]) {
            case 'B':
                if (v.kind == Value::Kind::number) slots[i].number = v.number;
                else ok = scalar_number(v, slots[i].number, error);
                break;
            case 'I': {
                int32_t code = 0;
                ok = whole_code(v, code, error);
                slots[i].short_code = static_cast<int16_t>(code);  // wider values keep their low 16 bits
                break;
            }
            case 'J': ok = whole_code(v, slots[i].long_code, error); break;
            case 'K': {
                ArrayBlock block;
                ok = array_argument(v, block, error);
                slots[i].pointer = block.get();
                // Ownership passes to `arrays` even when the conversion failed after allocating,
                // so a half-filled block is freed too.
                if (block) arrays.block[arrays.count++] = block.release();
                break;
            }
            case 'C':
                if (v.kind == Value::Kind::error) {
                    error = v.error;
                    ok = false;
                } else if (v.kind == Value::Kind::number) {
                    texts[i] = format_number(v.number);
                } else if (v.kind == Value::Kind::text) {
                    texts[i] = v.text();
                } else if (v.kind == Value::Kind::boolean) {
                    texts[i] = format_value(v);
                } else if (v.kind == Value::Kind::array) {
                    ok = false;
                }
                // An omitted text reaches the procedure as an empty string, not as null.
                slots[i].pointer = texts[i].c_str();
                break;
        }
        if (!ok) {
            // The position counts from 1 and is given only for a #VALUE! that the conversion
            // raised. An argument that is itself an error just passes its code on.
            if (bad_argument && v.kind != Value::Kind::error && error == HostError::value) *bad_argument = i + 1;
            return Value::of_error(error);
        }
        pointers[i] = &slots[i];
    }
    union {
        double number;
        ffi_arg integer;
        void* pointer;
    } ret{};
    ffi_call(&prepared_->cif, FFI_FN(reg_->address), &ret, pointers);
    switch (prepared_->result) {
        case 'B': return Value::of_number(ret.number);
        // libffi widens small integer results to ffi_arg, so the cast back restores width and
        // sign: a returned -1 reads as -1, not 65535.
        case 'I': return Value::of_number(static_cast<int16_t>(ret.integer));
        case 'J': return Value::of_number(static_cast<int32_t>(ret.integer));
        case 'C': {
            if (!ret.pointer) return Value::of_error(HostError::value);
            return Value::of_text(static_cast<const char*>(ret.pointer));
        }
        case 'K': {
            // Read at once: a static block is overwritten by the next call.
            auto* a = static_cast<NumArray*>(ret.pointer);
            // A null or zero-sized result stays #NUM!. The elements are copied into `v` before the
            // block is released, since its memory may be gone afterwards.
            Value v = Value::of_error(HostError::num);
            if (a && a->rows != 0 && a->columns != 0) {
                std::vector<Value> elements(element_count(a));
                for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = Value::of_number(a->values[i]);
                v = Value::of_array(a->rows, a->columns, std::move(elements));
            }
            // In multithread mode the block is ours to release; FREE refuses
            // an add-in's static block.
            if (a && policy_ && policy_->parallel && addin_ && addin_->release && addin_->release(a) == 1)
                own_blocks_.store(true, std::memory_order_release);
            return v;
        }
    }
    return Value::of_error(HostError::value);
}

}  // namespace kedo::host

