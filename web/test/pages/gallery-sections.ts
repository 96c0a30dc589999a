// The style gallery's sections and overlays, by the names its `section` parameter and
// `gallery.overlay()` take: the screenshot walk shoots each of them.
export const gallerySections = ["app", "controls", "editor", "panels", "sharing", "overlays", "settings", "signin"] as const;
export type GallerySection = (typeof gallerySections)[number];

export const galleryOverlays = ["dialog", "insert-image", "share", "delete-account", "palette", "nudge"] as const;
export type GalleryOverlay = (typeof galleryOverlays)[number];
