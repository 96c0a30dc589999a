export { InsertImageDialog, imageAddressError, imageErrorText, imageAddressPlaceholder, type InsertImageDialogProps, type ImageAddressError } from "./insert-image-dialog";
