// The platform's own module: built-in kinds, the reference types boxed as objects, collection
// interfaces and objects, platform enums and every platform exception kind with the members the
// original exposes as properties.
#include "platform/Collections.h"
#include "platform/Console.h"
#include "platform/DecoderFallback.h"
#include "platform/EncoderFallback.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/ExceptionData.h"
#include "platform/IFormattable.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/Uri.h"
#include "platform/X509Certificate.h"

#ifndef QUILLON_VERSION
// Fallback version for the module when the build defines none; DescribePlatformModule passes it to
// the ModuleBuilder.
#define QUILLON_VERSION "1.0.0.0"
#endif

namespace Platform::Internal {

namespace {

// Registers each platform exception kind under its dotted name, names its parent with Base, and
// exposes chosen members as properties. Every kind here is registered after the parent it names,
// with Exception first.
void DescribeExceptions(ModuleBuilder& module) {
  // Property names need not match the C++ members: Data reads DataObject and StackTrace reads
  // StackTraceText. HelpLink and Source are the only two properties in this function given a
  // setter; every other one is read-only.
  module.Class<Exception>("System.Exception")
      .Base<Object>()
      .ReadOnly("TargetSite", &Exception::TargetSite)
      .ReadOnly("Message", &Exception::Message)
      .ReadOnly("Data", &Exception::DataObject)
      .ReadOnly("InnerException", &Exception::InnerException)
      .Property("HelpLink", &Exception::HelpLink, &Exception::SetHelpLink)
      .Property("Source", &Exception::Source, &Exception::SetSource)
      .ReadOnly("HResult", &Exception::HResult)
      .ReadOnly("StackTrace", &Exception::StackTraceText);
  module.Class<SystemException>("System.SystemException").Base<Exception>();
  // ParamName is declared once here; of the kinds naming ArgumentException as parent, only the two
  // fallback exceptions add properties of their own.
  module.Class<ArgumentException>("System.ArgumentException")
      .Base<Exception>()
      .ReadOnly("ParamName", &ArgumentException::ParamName);
  module.Class<ArgumentNullException>("System.ArgumentNullException").Base<ArgumentException>();
  module.Class<ArgumentOutOfRangeException>("System.ArgumentOutOfRangeException").Base<ArgumentException>();
  module.Class<CultureNotFoundException>("System.Globalization.CultureNotFoundException").Base<ArgumentException>();
  // Index is cast to int32_t inside a lambda, so the property exposes a 32-bit value whatever type
  // the accessor returns.
  module.Class<DecoderFallbackException>("System.Text.DecoderFallbackException")
      .Base<ArgumentException>()
      .ReadOnly("BytesUnknown", &DecoderFallbackException::BytesUnknown)
      .ReadOnly("Index", [](const DecoderFallbackException& e) { return static_cast<int32_t>(e.Index()); });
  module.Class<EncoderFallbackException>("System.Text.EncoderFallbackException")
      .Base<ArgumentException>()
      .ReadOnly("CharUnknown", &EncoderFallbackException::CharUnknown)
      .ReadOnly("Index", [](const EncoderFallbackException& e) { return static_cast<int32_t>(e.Index()); });
  module.Class<FormatException>("System.FormatException").Base<Exception>();
  module.Class<UriFormatException>("System.UriFormatException").Base<FormatException>();
  module.Class<IOException>("System.IO.IOException").Base<Exception>();
  module.Class<EndOfStreamException>("System.IO.EndOfStreamException").Base<IOException>();
  module.Class<DirectoryNotFoundException>("System.IO.DirectoryNotFoundException").Base<IOException>();
  module.Class<FileNotFoundException>("System.IO.FileNotFoundException")
      .Base<IOException>()
      .ReadOnly("FileName", &FileNotFoundException::FileName);
  module.Class<UnauthorizedAccessException>("System.UnauthorizedAccessException").Base<Exception>();
  module.Class<NotSupportedException>("System.NotSupportedException").Base<Exception>();
  module.Class<NotImplementedException>("System.NotImplementedException").Base<Exception>();
  module.Class<InvalidOperationException>("System.InvalidOperationException").Base<Exception>();
  module.Class<ObjectDisposedException>("System.ObjectDisposedException")
      .Base<InvalidOperationException>()
      .ReadOnly("ObjectName", &ObjectDisposedException::ObjectName);
  module.Class<OperationCanceledException>("System.OperationCanceledException").Base<Exception>();
  module.Class<OutOfMemoryException>("System.OutOfMemoryException").Base<Exception>();
  module.Class<KeyNotFoundException>("System.Collections.Generic.KeyNotFoundException").Base<Exception>();
  module.Class<IndexOutOfRangeException>("System.IndexOutOfRangeException").Base<Exception>();
  module.Class<OverflowException>("System.OverflowException").Base<Exception>();
  module.Class<ApplicationException>("System.ApplicationException").Base<Exception>();
  module.Class<InvalidCastException>("System.InvalidCastException").Base<SystemException>();
  module.Class<TypeLoadException>("System.TypeLoadException").Base<SystemException>();
  module.Class<CryptographicException>("System.Security.Cryptography.CryptographicException").Base<SystemException>();
  // The TypeName property is backed by FullTypeName.
  module.Class<TypeInitializationException>("System.TypeInitializationException")
      .Base<Exception>()
      .ReadOnly("TypeName", &TypeInitializationException::FullTypeName);
  // InnerExceptions exposes the whole list, beside the single InnerException registered on
  // Exception.
  module.Class<AggregateException>("System.AggregateException")
      .Base<Exception>()
      .ReadOnly("InnerExceptions", &AggregateException::InnerExceptions);
}

}  // namespace

// Builds the description of the Platform module: name and version, then Object, the built-in
// kinds, collection interfaces, enums, collection classes and every exception kind; the builder is
// returned by value.
ModuleBuilder DescribePlatformModule() {
  ModuleBuilder module("Platform", QUILLON_VERSION);
  module.NamespacePrefix("Platform::").SearchedByDefault().LocationOf(&DescribePlatformModule);
  // Object is registered before any class that names it with Base<Object>.
  module.Class<Object>("System.Object");
  // Built-in kinds are added by C++ type alone, with no dotted name passed here; pointer and
  // shared_ptr types are listed in the form they are held, such as const TypeInfo*.
  module.Type<bool>()
      .Type<char32_t>()
      .Type<int8_t>()
      .Type<uint8_t>()
      .Type<int16_t>()
      .Type<uint16_t>()
      .Type<int32_t>()
      .Type<uint32_t>()
      .Type<int64_t>()
      .Type<uint64_t>()
      .Type<float>()
      .Type<double>()
      .Type<Decimal>()
      .Type<DateTime>()
      .Type<std::string>()
      .Type<TimeSpan>()
      .Type<DateTimeOffset>()
      .Type<Guid>()
      .Type<DBNullValue>()
      .Type<const TypeInfo*>()
      .Type<std::shared_ptr<const Encoding>>()
      .Type<const CultureInfo*>()
      .Type<Uri>();
  module.Interface<IEnumerable>("System.Collections.IEnumerable");
  module.Interface<IDictionary>("System.Collections.IDictionary");
  module.Interface<IFormattable>("System.IFormattable");
  // Enums, like the built-in kinds, are registered by type alone.
  module.Enum<DateTimeKind>().Enum<DayOfWeek>().Enum<TypeCode>().Enum<ConsoleColor>().Enum<SpecialFolder>();
  // In these generic names the number after each backtick matches the count of bracketed type
  // arguments: two for the dictionaries, one for the list.
  module.Class<ValueDictionary>("System.Collections.Generic.Dictionary`2[System.String,System.Object]").Base<Object>();
  module.Class<TextDictionary>("System.Collections.Generic.Dictionary`2[System.String,System.String]").Base<Object>();
  module.Class<KeyValueList>(
            "System.Collections.Generic.List`1[System.Collections.Generic.KeyValuePair`2[System.Object,System.Object]]")
      .Base<Object>();
  // ExceptionData is registered before DescribeExceptions runs, under a non-generic dictionary
  // name.
  module.Class<ExceptionData>("System.Collections.ListDictionaryInternal").Base<Object>();
  // Exceptions come last, after Object, which Exception names as its parent.
  DescribeExceptions(module);
  return module;
}

}  // namespace Platform::Internal
