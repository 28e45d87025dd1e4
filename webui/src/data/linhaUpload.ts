// The home screen's upload row text lives with the screen; the data layer feeds it.
export { textoDaLinhaUpload } from '../shell/casa/linhaUpload';
