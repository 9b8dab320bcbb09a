/*
 * Defines a static CPython type whose instances carry a tag, an attribute dict, a text and a depth
 * as read-only members, plus dict-style get, keys and items over the attributes. AddElementType
 * must run once before NewElement, since NewElement allocates from the type pointer it sets.
 * Elements start with None as text; SetElementText later replaces it, taking over the caller's
 * reference. Each instance owns one reference to each of its three objects, and Dealloc releases
 * them.
 */
#include "element_type.h"

#include <structmember.h>

namespace quenzil::python {
namespace {

struct ElementObject {
    // Each object field holds an owned reference, released in Dealloc.
    PyObject_HEAD PyObject* tag;
    PyObject* attrib;
    PyObject* text;
    Py_ssize_t depth;
};

// Null until AddElementType has readied the type.
PyTypeObject* elementType = nullptr;

void Dealloc(PyObject* self) {
    ElementObject* element = reinterpret_cast<ElementObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(element->tag);
    Py_XDECREF(element->attrib);
    Py_XDECREF(element->text);
    type->tp_free(self);
}

// Arguments arrive as a vector (METH_FASTCALL), so the count is checked here: get('k') yields None
// when k is absent, get('k', 0) yields 0.
PyObject* Get(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    if (count < 1 || count > 2) {
        PyErr_SetString(PyExc_TypeError, "get(key, default=None)");
        return nullptr;
    }
    PyObject* attrib = reinterpret_cast<ElementObject*>(self)->attrib;
    // Returns a borrowed reference, or null either on error or when the key is absent;
    // PyErr_Occurred tells the two apart.
    PyObject* value = PyDict_GetItemWithError(attrib, args[0]);
    if (value == nullptr) {
        if (PyErr_Occurred()) return nullptr;
        value = count == 2 ? args[1] : Py_None;
    }
    // Both branches hold a borrowed reference, so a new one is made for the caller.
    Py_INCREF(value);
    return value;
}

PyObject* Keys(PyObject* self, PyObject*) {
    return PyDict_Keys(reinterpret_cast<ElementObject*>(self)->attrib);
}
PyObject* Items(PyObject* self, PyObject*) {
    return PyDict_Items(reinterpret_cast<ElementObject*>(self)->attrib);
}

PyObject* Repr(PyObject* self) {
    return PyUnicode_FromFormat("<Element %R at %p>", reinterpret_cast<ElementObject*>(self)->tag, self);
}

// get is cast through a plain function pointer because its fast-call signature differs from
// PyCFunction.
PyMethodDef methods[] = {
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Get)), METH_FASTCALL,
     "get(key, default=None): the value of the attribute key, or default."},
    {"keys", &Keys, METH_NOARGS, "The attribute names, in document order."},
    {"items", &Items, METH_NOARGS, "The attributes as (name, value) pairs, in document order."},
    {nullptr, nullptr, 0, nullptr}};

PyMemberDef members[] = {
    {"tag", T_OBJECT, offsetof(ElementObject, tag), READONLY, "The element's name."},
    {"attrib", T_OBJECT, offsetof(ElementObject, attrib), READONLY, "Its attributes, a dict of str."},
    {"text", T_OBJECT, offsetof(ElementObject, text), READONLY,
     "Its text when it has no child elements and the text is not empty (known by its \"end\" "
     "event); None otherwise."},
    {"depth", T_PYSSIZET, offsetof(ElementObject, depth), READONLY, "1 for the root element."},
    {nullptr, 0, 0, 0, nullptr}};

// A static type, made ready once when the module loads.
PyTypeObject elementTypeObject{};

}  // namespace

void AddElementType(PyObject* module) {
    PyTypeObject& type = elementTypeObject;
    // A static object is never freed; this count of one stands for the reference held through
    // elementTypeObject.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);  // held by this file for the process
    type.tp_name = "quenzil.Element";
    type.tp_basicsize = sizeof(ElementObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_dealloc = &Dealloc;
    type.tp_repr = &Repr;
    type.tp_methods = methods;
    type.tp_members = members;
    type.tp_doc =
        "An element of a streaming pass (see Project.iterparse): tag, attrib, text, depth. Its children "
        "are not kept.";
    // On failure the Python error stays set and elementType stays null; BindEvents checks
    // PyErr_Occurred.
    if (PyType_Ready(&type) < 0) return;
    elementType = &type;
    // PyModule_AddObject steals a reference only when it succeeds, so one is added first and
    // dropped again on failure.
    Py_INCREF(elementType);
    if (PyModule_AddObject(module, "Element", reinterpret_cast<PyObject*>(elementType)) != 0)
        Py_DECREF(elementType);
}

PyObject* NewElement(PyObject* tag, PyObject* attrib, Py_ssize_t depth) {
    // Allocates without calling any Python-level constructor; every field is filled just below.
    ElementObject* element = PyObject_New(ElementObject, elementType);
    if (element == nullptr) return nullptr;
    Py_INCREF(tag);
    Py_INCREF(attrib);
    Py_INCREF(Py_None);
    element->tag = tag;
    element->attrib = attrib;
    element->text = Py_None;
    element->depth = depth;
    return reinterpret_cast<PyObject*>(element);
}

void SetElementText(PyObject* element, PyObject* text) {
    ElementObject* object = reinterpret_cast<ElementObject*>(element);
    // Drops the previous text, so a later call replaces an earlier one.
    Py_XSETREF(object->text, text);
}

}  // namespace quenzil::python
