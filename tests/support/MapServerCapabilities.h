/*
 * Holds two WMS capabilities documents as raw string literals, so parsing tests can run without a
 * server. Both describe the same two-level layer tree: a named root layer holding a "countries"
 * layer whose queryable, opaque and cascaded flags are 0. Both offer the GetMap formats image/png
 * and image/jpeg, each with GET and POST endpoints. They differ in the vocabulary of their
 * version, which a reader must tell apart: the root element, SRS against CRS, the extent elements
 * and the names of the exception formats.
 */
#pragma once

// Capabilities documents as Debian 12's MapServer 8.0 writes them for tests/support/TestWms.map (saved
// from the MapServer peer of tests/support/MapServerPeer.h): version 1.1.1 with its document type
// declaration and internal subset, and version 1.3.0, whose EPSG:4326 boxes give latitude first.

namespace Ostrolux::Test
{

// In version 1.1.1 the root element WMT_MS_Capabilities has no namespace. The internal subset
// declares VendorSpecificCapabilities, which later appears as an empty element, and a comment
// follows the declaration on the same line. Systems are listed as SRS elements, and the geographic
// extent is a LatLonBoundingBox with longitude as x; the EPSG:4326 BoundingBox repeats the same
// numbers. Exception formats are MIME types, and the capabilities format is
// application/vnd.ogc.wms_xml. The child layer's box ends at latitude 83.645130 while its parent's
// reaches 90, so the two boxes can be told apart.
inline constexpr const char* MapServerCapabilities111 =
    R"xml(<?xml version='1.0' encoding="UTF-8" standalone="no" ?>
<!DOCTYPE WMT_MS_Capabilities SYSTEM "http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd"
 [
 <!ELEMENT VendorSpecificCapabilities EMPTY>
 ]>  <!-- end of DOCTYPE declaration -->

<WMT_MS_Capabilities version="1.1.1">

<!-- MapServer version 8.0.0 OUTPUT=PNG OUTPUT=JPEG OUTPUT=KML SUPPORTS=PROJ SUPPORTS=AGG SUPPORTS=FREETYPE SUPPORTS=CAIRO SUPPORTS=SVG_SYMBOLS SUPPORTS=RSVG SUPPORTS=ICONV SUPPORTS=FRIBIDI SUPPORTS=WMS_SERVER SUPPORTS=WMS_CLIENT SUPPORTS=WFS_SERVER SUPPORTS=WFS_CLIENT SUPPORTS=WCS_SERVER SUPPORTS=SOS_SERVER SUPPORTS=OGCAPI_SERVER SUPPORTS=FASTCGI SUPPORTS=THREADS SUPPORTS=GEOS SUPPORTS=PBF INPUT=JPEG INPUT=POSTGIS INPUT=OGR INPUT=GDAL INPUT=SHAPEFILE INPUT=FLATGEOBUF -->

<Service>
  <Name>OGC:WMS</Name>
  <Title>Ostrolux test server</Title>
  <Abstract>Countries of the world for the web map tests</Abstract>
  <OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/>
  <ContactInformation>
  </ContactInformation>
</Service>

<Capability>
  <Request>
    <GetCapabilities>
      <Format>application/vnd.ogc.wms_xml</Format>
      <DCPType>
        <HTTP>
          <Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Get>
          <Post><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Post>
        </HTTP>
      </DCPType>
    </GetCapabilities>
    <GetMap>
      <Format>image/png</Format>
      <Format>image/jpeg</Format>
      <DCPType>
        <HTTP>
          <Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Get>
          <Post><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Post>
        </HTTP>
      </DCPType>
    </GetMap>
  </Request>
  <Exception>
    <Format>application/vnd.ogc.se_xml</Format>
    <Format>application/vnd.ogc.se_inimage</Format>
    <Format>application/vnd.ogc.se_blank</Format>
  </Exception>
  <VendorSpecificCapabilities />
  <Layer>
    <Name>ostrolux_test</Name>
    <Title>Ostrolux test server</Title>
    <Abstract>Countries of the world for the web map tests</Abstract>
    <SRS>EPSG:4326</SRS>
    <SRS>EPSG:3857</SRS>
    <LatLonBoundingBox minx="-180.000000" miny="-90.000000" maxx="180.000000" maxy="90.000000" />
    <BoundingBox SRS="EPSG:4326"
                minx="-180.000000" miny="-90.000000" maxx="180.000000" maxy="90.000000" />
    <Layer queryable="0" opaque="0" cascaded="0">
        <Name>countries</Name>
        <Title>Countries</Title>
        <SRS>EPSG:4326</SRS>
        <LatLonBoundingBox minx="-180.000000" miny="-90.000000" maxx="180.000000" maxy="83.645130" />
        <BoundingBox SRS="EPSG:4326"
                    minx="-180.000000" miny="-90.000000" maxx="180.000000" maxy="83.645130" />
        <MetadataURL type="TC211">
          <Format>text/xml</Format>
          <OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:type="simple" xlink:href="http://127.0.0.1/mapserv?request=GetMetadata&amp;layer=countries"/>
        </MetadataURL>
    </Layer>
  </Layer>
</Capability>
</WMT_MS_Capabilities>
)xml";

// In version 1.3.0 the root WMS_Capabilities declares the WMS namespace as its default, so every
// unprefixed element is in that namespace. The schema location attribute holds escaped ampersands.
// Systems are CRS elements, and the extent is an EX_GeographicBoundingBox with named west, east,
// south and north bounds. Service adds MaxWidth and MaxHeight of 4096. In the child's EPSG:4326
// BoundingBox, minx -90 and maxx 83.645130 are latitudes, while miny -180 and maxy 180 are
// longitudes; these match the north bound 83.645130 of its geographic box. Exception formats are
// the plain words XML, INIMAGE and BLANK.
inline constexpr const char* MapServerCapabilities130 =
    R"xml(<?xml version='1.0' encoding="UTF-8" standalone="no" ?>
<WMS_Capabilities version="1.3.0"  xmlns="http://www.opengis.net/wms"   xmlns:sld="http://www.opengis.net/sld"   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"   xmlns:ms="http://mapserver.gis.umn.edu/mapserver"   xsi:schemaLocation="http://www.opengis.net/wms http://schemas.opengis.net/wms/1.3.0/capabilities_1_3_0.xsd  http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/sld_capabilities.xsd  http://mapserver.gis.umn.edu/mapserver http://127.0.0.1/mapserv?service=WMS&amp;version=1.3.0&amp;request=GetSchemaExtension">

<!-- MapServer version 8.0.0 OUTPUT=PNG OUTPUT=JPEG OUTPUT=KML SUPPORTS=PROJ SUPPORTS=AGG SUPPORTS=FREETYPE SUPPORTS=CAIRO SUPPORTS=SVG_SYMBOLS SUPPORTS=RSVG SUPPORTS=ICONV SUPPORTS=FRIBIDI SUPPORTS=WMS_SERVER SUPPORTS=WMS_CLIENT SUPPORTS=WFS_SERVER SUPPORTS=WFS_CLIENT SUPPORTS=WCS_SERVER SUPPORTS=SOS_SERVER SUPPORTS=OGCAPI_SERVER SUPPORTS=FASTCGI SUPPORTS=THREADS SUPPORTS=GEOS SUPPORTS=PBF INPUT=JPEG INPUT=POSTGIS INPUT=OGR INPUT=GDAL INPUT=SHAPEFILE INPUT=FLATGEOBUF -->

<Service>
  <Name>WMS</Name>
  <Title>Ostrolux test server</Title>
  <Abstract>Countries of the world for the web map tests</Abstract>
  <OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/>
  <ContactInformation>
  </ContactInformation>
  <MaxWidth>4096</MaxWidth>
  <MaxHeight>4096</MaxHeight>
</Service>

<Capability>
  <Request>
    <GetCapabilities>
      <Format>text/xml</Format>
      <DCPType>
        <HTTP>
          <Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Get>
          <Post><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Post>
        </HTTP>
      </DCPType>
    </GetCapabilities>
    <GetMap>
      <Format>image/png</Format>
      <Format>image/jpeg</Format>
      <DCPType>
        <HTTP>
          <Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Get>
          <Post><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1/mapserv?"/></Post>
        </HTTP>
      </DCPType>
    </GetMap>
  </Request>
  <Exception>
    <Format>XML</Format>
    <Format>INIMAGE</Format>
    <Format>BLANK</Format>
  </Exception>
  <Layer>
    <Name>ostrolux_test</Name>
    <Title>Ostrolux test server</Title>
    <Abstract>Countries of the world for the web map tests</Abstract>
    <CRS>EPSG:4326</CRS>
    <CRS>EPSG:3857</CRS>
    <EX_GeographicBoundingBox>
        <westBoundLongitude>-180.000000</westBoundLongitude>
        <eastBoundLongitude>180.000000</eastBoundLongitude>
        <southBoundLatitude>-90.000000</southBoundLatitude>
        <northBoundLatitude>90.000000</northBoundLatitude>
    </EX_GeographicBoundingBox>
    <BoundingBox CRS="EPSG:4326"
                minx="-90.000000" miny="-180.000000" maxx="90.000000" maxy="180.000000" />
    <Layer queryable="0" opaque="0" cascaded="0">
        <Name>countries</Name>
        <Title>Countries</Title>
        <CRS>EPSG:4326</CRS>
        <EX_GeographicBoundingBox>
            <westBoundLongitude>-180.000000</westBoundLongitude>
            <eastBoundLongitude>180.000000</eastBoundLongitude>
            <southBoundLatitude>-90.000000</southBoundLatitude>
            <northBoundLatitude>83.645130</northBoundLatitude>
        </EX_GeographicBoundingBox>
        <BoundingBox CRS="EPSG:4326"
                    minx="-90.000000" miny="-180.000000" maxx="83.645130" maxy="180.000000" />
        <MetadataURL type="TC211">
          <Format>text/xml</Format>
          <OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:type="simple" xlink:href="http://127.0.0.1/mapserv?request=GetMetadata&amp;layer=countries"/>
        </MetadataURL>
    </Layer>
  </Layer>
</Capability>
</WMS_Capabilities>
)xml";

} // namespace Ostrolux::Test
